#pragma once
// The one HTTP transport of the program, on libcurl. Calls block the calling thread (never call
// them on the UI thread) and end promptly when the thread's cancel token is cancelled.
//
// Each request has two limits: an idle timeout, as desktop URL sessions have it (the request fails
// when nothing at all is sent or received for `timeout`), and a deadline for the whole exchange,
// so a server that trickles a byte now and then cannot hold a worker for ever. Only http and https
// are spoken, redirects are followed only to http and https (a request that started on https only
// to https, so a redirect can never drop its encryption), a request that carries a credential or
// a signature only on its own origin, and all requests share one connection cache, so calls to
// one host reuse their connections.
#include <chrono>
#include <cstddef>
#include <cstdint>
#include <functional>
#include <memory>
#include <optional>
#include <string>
#include <utility>
#include <vector>

#include "Base/Bytes.hpp"
#include "Network/TransportError.hpp"

namespace kovra {

using HTTPHeaders = std::vector<std::pair<std::string, std::string>>;

struct HTTPRequest {
    // Where a redirect may lead. libcurl keeps every header but Authorization and Cookie on a
    // redirect to another host, and a 307 or 308 sends the body again: a request that carries a
    // session token, a bearer token or a signature takes sameOrigin, and a redirect to another
    // scheme, host or port then fails (TransportError redirectRefused) before anything goes there.
    enum class Redirects { anyOrigin, sameOrigin };

    // The deadline of an exchange with a JSON API.
    static constexpr std::chrono::milliseconds apiDeadline{120'000};
    // The deadline of a transfer of that many bytes: the API's, and the time the bytes take at the
    // slowest rate still taken for a working line (transferRate bytes a second).
    static constexpr uint64_t transferRate = 32 * 1024;
    static std::chrono::milliseconds transferDeadline(uint64_t bytes);

    std::string method = "GET";
    std::string url;
    HTTPHeaders headers;
    std::optional<Bytes> body;
    std::chrono::milliseconds timeout{60'000}; // idle: nothing sent or received for this long
    std::chrono::milliseconds deadline = apiDeadline; // the whole exchange, redirects included
    Redirects redirects = Redirects::anyOrigin;
    std::size_t maximumResponseBytes = 64u << 20; // answers are bounded: a larger one fails
    // The encodings the answer may come in, decoded here ("gzip", "identity" …); empty asks for
    // every one libcurl can decode.
    std::string acceptEncoding;
};

struct HTTPResponseHead {
    int status = 0;
    HTTPHeaders headers; // of the final answer, after redirects; names as the server sent them
    std::string url;     // the final address
    // How many times libcurl began writing the request: once more for each redirect followed, and
    // once more when a reused connection died with no answer and the request went again over a
    // fresh one (so the server may have had it twice). 0 where libcurl cannot tell.
    int requestStarts = 0;
    int redirects = 0; // followed on the way to the final answer

    // The request may have reached one server twice: started more often than the redirects explain.
    bool sentAgain() const { return requestStarts > redirects + 1; }

    // The first header of that name, compared without regard to case, or empty.
    std::string header(std::string_view name) const;
};

struct HTTPResponse {
    HTTPResponseHead head;
    Bytes body;
};

class URLSession {
public:
    struct Options {
        // PEM certificates of the authorities to trust instead of the system's (test servers).
        std::string trustedCertificates;
    };

    URLSession();
    explicit URLSession(Options options);
    ~URLSession();
    URLSession(const URLSession&) = delete;
    URLSession& operator=(const URLSession&) = delete;

    // The process's session, created on first use.
    static std::shared_ptr<URLSession> shared();

    // Sends the request and gives the whole answer, whatever its status. Throws TransportError.
    HTTPResponse perform(const HTTPRequest& request);

    // Sends the request and hands the body to `onData` piece by piece as it arrives, after
    // `onHead` saw the status and headers. `onData` returns false to stop reading (that is no
    // error). For streams such as server-sent events. Throws TransportError.
    HTTPResponseHead stream(const HTTPRequest& request, const std::function<void(const HTTPResponseHead&)>& onHead,
                            const std::function<bool(BytesView)>& onData);

private:
    HTTPResponseHead run(const HTTPRequest& request, const std::function<void(const HTTPResponseHead&)>* onHead,
                         const std::function<bool(BytesView)>* onData, Bytes* body);

    // Loads libcurl and makes the shared DNS and TLS session cache, once, with the first transfer.
    void makeShare() const;

    struct Shared;
    std::unique_ptr<Shared> shared_;
};

} // namespace kovra
