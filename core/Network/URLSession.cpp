#include "Network/URLSession.hpp"

#include <algorithm>
#include <cctype>
#include <mutex>

#include <curl/curl.h>

#include "Base/CancelToken.hpp"
#include "Network/WebAddress.hpp"

namespace kovra {

namespace {

// How often a transfer wakes up to look at its cancel token and its idle time.
constexpr int pollMilliseconds = 25;
constexpr std::size_t maximumIdleTransfers = 16;

bool equalsIgnoringCase(std::string_view a, std::string_view b)
{
    return a.size() == b.size() && std::equal(a.begin(), a.end(), b.begin(), [](char x, char y) {
               return std::tolower(static_cast<unsigned char>(x)) == std::tolower(static_cast<unsigned char>(y));
           });
}

// One reusable transfer: a multi handle keeps its connections open between requests, so
// sequential requests to one host reuse them. A transfer serves one request at a time.
struct Transfer {
    CURLM* multi = curl_multi_init();
    CURL* easy = curl_easy_init();
    ~Transfer()
    {
        curl_multi_cleanup(multi);
        curl_easy_cleanup(easy);
    }
};

struct Exchange {
    CURL* easy = nullptr;
    const HTTPRequest* request = nullptr;
    const std::function<void(const HTTPResponseHead&)>* onHead = nullptr;
    const std::function<bool(BytesView)>* onData = nullptr;
    HTTPResponseHead head;
    bool headDelivered = false;
    bool answered = false; // a status line came, if only of a redirect
    // libcurl calls onRequestAbout before it writes each request (a redirect's too) to a ready
    // connection, new or reused; never before. Until then nothing of the request has left.
    bool watched = false;
    bool requestStarted = false;
    int requestStarts = 0;
    Bytes body;
    std::size_t received = 0;
    int answerStatus = 0; // of the answer whose head is being read
    // A redirect the request's Redirects rule forbids: where it pointed, for the log.
    std::optional<std::string> refusedRedirect;
    bool tooLarge = false;
    bool stoppedByReader = false;
    std::exception_ptr readerFailure; // exceptions must not cross libcurl's C frames
    std::chrono::steady_clock::time_point lastActivity = std::chrono::steady_clock::now();
    curl_off_t lastUploaded = 0;

    void touch() { lastActivity = std::chrono::steady_clock::now(); }

    TransportError::Progress progress() const
    {
        TransportError::Progress progress;
        progress.watched = watched;
        progress.requestStarted = requestStarted;
        progress.answered = answered;
        return progress;
    }

    void deliverHead()
    {
        if (headDelivered) return;
        headDelivered = true;
        long status = 0;
        curl_easy_getinfo(easy, CURLINFO_RESPONSE_CODE, &status);
        head.status = static_cast<int>(status);
        if (char* url = nullptr; curl_easy_getinfo(easy, CURLINFO_EFFECTIVE_URL, &url) == CURLE_OK && url) head.url = url;
        if (long redirects = 0; curl_easy_getinfo(easy, CURLINFO_REDIRECT_COUNT, &redirects) == CURLE_OK)
            head.redirects = static_cast<int>(redirects);
        if (onHead && *onHead) (*onHead)(head);
    }
};

// The status of an "HTTP/x yyy …" line; 0 when it has none.
int statusOf(std::string_view line)
{
    const auto space = line.find(' ');
    if (space == std::string_view::npos || line.size() < space + 4) return 0;
    int status = 0;
    for (char c : line.substr(space + 1, 3)) {
        if (c < '0' || c > '9') return 0;
        status = status * 10 + (c - '0');
    }
    return status;
}

// Whether the request's rule lets it follow a redirect to `location`; notes the refusal if not.
bool mayFollow(Exchange& exchange, std::string_view location)
{
    if (exchange.request->redirects == HTTPRequest::Redirects::anyOrigin) return true;
    // Relative to the address this answer came from (so far always of the request's origin).
    char* current = nullptr;
    curl_easy_getinfo(exchange.easy, CURLINFO_EFFECTIVE_URL, &current);
    const auto from = WebAddress::originOf(exchange.request->url);
    const auto to = WebAddress::originOf(current ? std::string_view(current) : exchange.request->url, location);
    if (from && to && *from == *to) return true;
    exchange.refusedRedirect = to ? to->text() : std::string("an address that does not read");
    return false;
}

size_t onHeaderLine(char* data, size_t size, size_t count, void* user)
{
    auto* exchange = static_cast<Exchange*>(user);
    exchange->touch();
    std::string_view line(data, size * count);
    while (!line.empty() && (line.back() == '\n' || line.back() == '\r')) line.remove_suffix(1);
    if (line.substr(0, 5) == "HTTP/") {
        exchange->answered = true;
        exchange->head.headers.clear(); // a new answer: an interim 1xx or a redirect came before
        exchange->answerStatus = statusOf(line);
        return size * count;
    }
    auto colon = line.find(':');
    if (colon == std::string_view::npos) return size * count;
    std::string_view value = line.substr(colon + 1);
    while (!value.empty() && (value.front() == ' ' || value.front() == '\t')) value.remove_prefix(1);
    while (!value.empty() && (value.back() == ' ' || value.back() == '\t')) value.remove_suffix(1);
    const std::string_view name = line.substr(0, colon);
    // libcurl follows a 3xx's Location once the head is read: stop here, before it does.
    if (exchange->answerStatus >= 300 && exchange->answerStatus <= 399 && equalsIgnoringCase(name, "Location") &&
        !mayFollow(*exchange, value))
        return 0;
    exchange->head.headers.emplace_back(std::string(name), std::string(value));
    return size * count;
}

size_t onBody(char* data, size_t size, size_t count, void* user)
{
    auto* exchange = static_cast<Exchange*>(user);
    exchange->touch();
    const size_t length = size * count;
    exchange->received += length;
    if (exchange->received > exchange->request->maximumResponseBytes) {
        exchange->tooLarge = true;
        return 0;
    }
    if (exchange->onData) {
        try {
            exchange->deliverHead();
            if (!(*exchange->onData)(BytesView(reinterpret_cast<const uint8_t*>(data), length))) {
                exchange->stoppedByReader = true;
                return 0;
            }
        } catch (...) {
            exchange->readerFailure = std::current_exception();
            return 0;
        }
        return length;
    }
    exchange->body.insert(exchange->body.end(), reinterpret_cast<uint8_t*>(data), reinterpret_cast<uint8_t*>(data) + length);
    return length;
}

int onRequestAbout(void* user, char*, char*, int, int)
{
    auto* exchange = static_cast<Exchange*>(user);
    exchange->requestStarted = true;
    ++exchange->requestStarts;
    return CURL_PREREQFUNC_OK;
}

int onProgress(void* user, curl_off_t, curl_off_t, curl_off_t, curl_off_t uploaded)
{
    auto* exchange = static_cast<Exchange*>(user);
    if (uploaded != exchange->lastUploaded) {
        exchange->lastUploaded = uploaded;
        exchange->touch();
    }
    return 0;
}

} // namespace

std::chrono::milliseconds HTTPRequest::transferDeadline(uint64_t bytes)
{
    // Past a day a transfer is not slow but stuck.
    constexpr uint64_t longest = 24 * 3600 * 1000;
    const uint64_t taken = bytes / transferRate * 1000 + bytes % transferRate * 1000 / transferRate;
    return apiDeadline + std::chrono::milliseconds(std::min(taken, longest));
}

std::string HTTPResponseHead::header(std::string_view name) const
{
    for (const auto& [key, value] : headers)
        if (equalsIgnoringCase(key, name)) return value;
    return {};
}

struct URLSession::Shared {
    // Made with the first transfer: libcurl itself is loaded then (see CurlLibrary.cpp).
    std::once_flag shareMade;
    CURLSH* share = nullptr;
    std::string trustedCertificates;
    std::mutex locks[CURL_LOCK_DATA_LAST];
    std::mutex poolMutex;
    std::vector<std::unique_ptr<Transfer>> idle;

    std::unique_ptr<Transfer> checkout()
    {
        {
            std::lock_guard lock(poolMutex);
            if (!idle.empty()) {
                auto transfer = std::move(idle.back());
                idle.pop_back();
                return transfer;
            }
        }
        auto transfer = std::make_unique<Transfer>();
        if (!transfer->multi || !transfer->easy) throw std::bad_alloc();
        return transfer;
    }

    void giveBack(std::unique_ptr<Transfer> transfer)
    {
        std::lock_guard lock(poolMutex);
        if (idle.size() < maximumIdleTransfers) idle.push_back(std::move(transfer));
    }
};

URLSession::URLSession() : URLSession(Options{}) {}

URLSession::URLSession(Options options) : shared_(std::make_unique<Shared>())
{
    shared_->trustedCertificates = std::move(options.trustedCertificates);
}

void URLSession::makeShare() const
{
    std::call_once(shared_->shareMade, [shared = shared_.get()] {
        static std::once_flag globalInit;
        std::call_once(globalInit, [] { curl_global_init(CURL_GLOBAL_DEFAULT); });
        // DNS answers and TLS sessions are shared by every transfer (with locks, as transfers run
        // on several threads); connections stay with their transfer.
        shared->share = curl_share_init();
        if (!shared->share) return;
        curl_share_setopt(shared->share, CURLSHOPT_SHARE, CURL_LOCK_DATA_DNS);
        curl_share_setopt(shared->share, CURLSHOPT_SHARE, CURL_LOCK_DATA_SSL_SESSION);
        curl_share_setopt(shared->share, CURLSHOPT_USERDATA, shared);
        curl_share_setopt(shared->share, CURLSHOPT_LOCKFUNC,
                          +[](CURL*, curl_lock_data data, curl_lock_access, void* user) {
                              static_cast<Shared*>(user)->locks[data].lock();
                          });
        curl_share_setopt(shared->share, CURLSHOPT_UNLOCKFUNC, +[](CURL*, curl_lock_data data, void* user) {
            static_cast<Shared*>(user)->locks[data].unlock();
        });
    });
}

URLSession::~URLSession()
{
    shared_->idle.clear();
    if (shared_->share) curl_share_cleanup(shared_->share);
}

std::shared_ptr<URLSession> URLSession::shared()
{
    static auto session = std::make_shared<URLSession>();
    return session;
}

HTTPResponse URLSession::perform(const HTTPRequest& request)
{
    HTTPResponse response;
    response.head = run(request, nullptr, nullptr, &response.body);
    return response;
}

HTTPResponseHead URLSession::stream(const HTTPRequest& request,
                                    const std::function<void(const HTTPResponseHead&)>& onHead,
                                    const std::function<bool(BytesView)>& onData)
{
    return run(request, &onHead, &onData, nullptr);
}

HTTPResponseHead URLSession::run(const HTTPRequest& request, const std::function<void(const HTTPResponseHead&)>* onHead,
                                 const std::function<bool(BytesView)>* onData, Bytes* body)
{
    CancelToken token = CancelToken::current();
    if (token.isCancelled()) throw TransportError::beforeSending(TransportError::Kind::cancelled);

    makeShare();
    auto transfer = shared_->checkout();
    CURL* easy = transfer->easy;
    curl_easy_reset(easy);

    Exchange exchange;
    exchange.easy = easy;
    exchange.request = &request;
    exchange.onHead = onHead && *onHead ? onHead : nullptr;
    exchange.onData = onData && *onData ? onData : nullptr;
    curl_easy_setopt(easy, CURLOPT_URL, request.url.c_str());
    curl_easy_setopt(easy, CURLOPT_PROTOCOLS_STR, "http,https");
    const bool startsSecure = request.url.size() >= 8 && equalsIgnoringCase(std::string_view(request.url).substr(0, 8), "https://");
    curl_easy_setopt(easy, CURLOPT_REDIR_PROTOCOLS_STR, startsSecure ? "https" : "http,https");
    curl_blob trusted{shared_->trustedCertificates.data(), shared_->trustedCertificates.size(), CURL_BLOB_NOCOPY};
    if (!shared_->trustedCertificates.empty()) curl_easy_setopt(easy, CURLOPT_CAINFO_BLOB, &trusted);
    curl_easy_setopt(easy, CURLOPT_FOLLOWLOCATION, 1L);
    curl_easy_setopt(easy, CURLOPT_MAXREDIRS, 16L);
    curl_easy_setopt(easy, CURLOPT_NOSIGNAL, 1L);
    curl_easy_setopt(easy, CURLOPT_SHARE, shared_->share);
    curl_easy_setopt(easy, CURLOPT_ACCEPT_ENCODING, request.acceptEncoding.c_str());
    curl_easy_setopt(easy, CURLOPT_USERAGENT, "Kovra");
    curl_easy_setopt(easy, CURLOPT_CONNECTTIMEOUT_MS, static_cast<long>(request.timeout.count()));
    curl_easy_setopt(easy, CURLOPT_HEADERFUNCTION, onHeaderLine);
    curl_easy_setopt(easy, CURLOPT_HEADERDATA, &exchange);
    curl_easy_setopt(easy, CURLOPT_WRITEFUNCTION, onBody);
    curl_easy_setopt(easy, CURLOPT_WRITEDATA, &exchange);
    curl_easy_setopt(easy, CURLOPT_NOPROGRESS, 0L);
    curl_easy_setopt(easy, CURLOPT_XFERINFOFUNCTION, onProgress);
    curl_easy_setopt(easy, CURLOPT_XFERINFODATA, &exchange);
    // Without the hook (a libcurl older than 7.80) the kind of a failure decides what it reached.
    exchange.watched = curl_easy_setopt(easy, CURLOPT_PREREQFUNCTION, onRequestAbout) == CURLE_OK &&
                       curl_easy_setopt(easy, CURLOPT_PREREQDATA, &exchange) == CURLE_OK;

    if (request.method == "GET") {
        curl_easy_setopt(easy, CURLOPT_HTTPGET, 1L);
    } else if (request.method == "HEAD") {
        curl_easy_setopt(easy, CURLOPT_NOBODY, 1L);
    } else if (request.method != "POST") {
        curl_easy_setopt(easy, CURLOPT_CUSTOMREQUEST, request.method.c_str());
    }
    static const uint8_t nothing = 0;
    if (request.body || request.method == "POST") {
        const Bytes* sent = request.body ? &*request.body : nullptr;
        curl_easy_setopt(easy, CURLOPT_POSTFIELDSIZE_LARGE, static_cast<curl_off_t>(sent ? sent->size() : 0));
        curl_easy_setopt(easy, CURLOPT_POSTFIELDS, sent && !sent->empty() ? sent->data() : &nothing);
    }

    // Only the caller's headers go out: curl's own defaults for Accept, Content-Type and Expect
    // are switched off unless the caller set them.
    curl_slist* headers = nullptr;
    bool hasAccept = false, hasContentType = false;
    for (const auto& [name, value] : request.headers) {
        hasAccept = hasAccept || equalsIgnoringCase(name, "Accept");
        hasContentType = hasContentType || equalsIgnoringCase(name, "Content-Type");
        std::string line = name + (value.empty() ? ";" : ": " + value);
        headers = curl_slist_append(headers, line.c_str());
    }
    if (!hasAccept) headers = curl_slist_append(headers, "Accept:");
    if (!hasContentType) headers = curl_slist_append(headers, "Content-Type:");
    headers = curl_slist_append(headers, "Expect:");
    curl_easy_setopt(easy, CURLOPT_HTTPHEADER, headers);

    curl_multi_add_handle(transfer->multi, easy);
    const auto deadline = std::chrono::steady_clock::now() + request.deadline;
    std::optional<TransportError::Kind> abortedAs;
    int running = 1;
    CURLcode result = CURLE_OK;
    while (true) {
        curl_multi_perform(transfer->multi, &running);
        if (!running) break;
        if (token.isCancelled()) {
            abortedAs = TransportError::Kind::cancelled;
            break;
        }
        const auto now = std::chrono::steady_clock::now();
        if (now - exchange.lastActivity > request.timeout || now > deadline) {
            abortedAs = TransportError::Kind::timeout;
            break;
        }
        curl_multi_poll(transfer->multi, nullptr, 0, pollMilliseconds, nullptr);
    }
    int queued = 0;
    while (CURLMsg* message = curl_multi_info_read(transfer->multi, &queued))
        if (message->msg == CURLMSG_DONE) result = message->data.result;
    curl_multi_remove_handle(transfer->multi, easy);
    curl_slist_free_all(headers);

    if (abortedAs || exchange.readerFailure || exchange.refusedRedirect) {
        // A transfer stopped half-way leaves its connection in an unknown state: drop it.
        transfer.reset();
        if (exchange.readerFailure) std::rethrow_exception(exchange.readerFailure);
        if (exchange.refusedRedirect)
            throw TransportError(TransportError::Kind::redirectRefused, exchange.progress(),
                                 "redirect to " + *exchange.refusedRedirect + " not followed");
        throw TransportError(*abortedAs, exchange.progress());
    }
    // The head is read from the handle, so before the handle goes back to the pool, where another
    // thread may take it at once.
    const bool failed = exchange.tooLarge || (result != CURLE_OK && !(result == CURLE_WRITE_ERROR && exchange.stoppedByReader));
    if (!failed) exchange.deliverHead();
    shared_->giveBack(std::move(transfer));

    if (exchange.tooLarge) throw TransportError(TransportError::Kind::tooLarge, exchange.progress());
    if (result != CURLE_OK && !(result == CURLE_WRITE_ERROR && exchange.stoppedByReader))
        throw TransportError::fromCurl(result, exchange.progress());

    if (body) *body = std::move(exchange.body);
    exchange.head.requestStarts = exchange.requestStarts;
    return exchange.head;
}

} // namespace kovra
