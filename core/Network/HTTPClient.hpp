#pragma once
// The JSON-over-HTTP client every web service client sits on: paths resolved on a base address,
// sorted query items, merged headers, status checks that carry the server's own message, and the
// one multipart upload of the program. Calls block; run them on worker threads.
#include <map>
#include <memory>
#include <optional>
#include <string>
#include <string_view>
#include <utility>

#include "Base/Error.hpp"
#include "Encoding/Json.hpp"
#include "Network/URLSession.hpp"

namespace kovra {

class HTTPError : public Error {
public:
    enum class Kind { status, badResponse };

    // The server answered outside 200…299 (code 0: the answer was not an HTTP response).
    static HTTPError status(int code, std::optional<std::string> message, Bytes body);
    // The request could not be built or the answer could not be read.
    static HTTPError badResponse(std::string text);

    Kind kind() const noexcept { return kind_; }
    std::optional<int> statusCode() const noexcept
    {
        return kind_ == Kind::status ? std::optional<int>(code_) : std::nullopt;
    }
    const std::optional<std::string>& message() const noexcept { return message_; }
    const Bytes& body() const noexcept { return body_; }

private:
    HTTPError(Kind kind, std::string description, int code, std::optional<std::string> message, Bytes body);
    Kind kind_;
    int code_;
    std::optional<std::string> message_;
    Bytes body_;
};

// Query entries by name; an entry without a value is left out. Items go out sorted by name.
using HTTPQuery = std::map<std::string, std::optional<std::string>>;
// Header names are compared exactly: a per-call header replaces a default of the same name.
using HTTPHeaderMap = std::map<std::string, std::string>;

class HTTPClient {
public:
    enum class Method { get, post, put, patch, del };
    static std::optional<Method> method(std::string_view raw);
    static std::string_view rawValue(Method method);

    HTTPClient(std::string baseURL, std::shared_ptr<URLSession> session, HTTPHeaderMap defaultHeaders = {},
               double timeoutSeconds = 30);

    const std::string& baseURL() const noexcept { return baseURL_; }
    // The session every request goes through; streamed reads use it directly.
    const std::shared_ptr<URLSession>& session() const noexcept { return session_; }
    HTTPHeaderMap defaultHeaders;
    double timeout; // seconds; an idle timeout (see URLSession)
    // Seconds for a whole exchange; an upload gets at least the time its bytes need
    // (HTTPRequest::transferDeadline).
    double deadline = std::chrono::duration<double>(HTTPRequest::apiDeadline).count();
    // Clients whose requests carry a credential or a signature keep them on their origin.
    HTTPRequest::Redirects redirects = HTTPRequest::Redirects::anyOrigin;
    std::size_t maximumResponseBytes = HTTPRequest{}.maximumResponseBytes; // a larger answer fails

    // The full address of a path: an "http://" or "https://" path as it stands, else the base and
    // the path joined by one "/"; then the query items, after any the path already carries.
    // Throws HTTPError "bad URL …".
    std::string url(std::string_view path, const HTTPQuery& query = {}) const;

    // Sends with "Accept: application/json" (unless a header replaces it) and gives the body of a
    // 2xx answer; any other status throws HTTPError with the server's message.
    Bytes send(Method method, std::string_view path, const HTTPQuery& query = {},
               const std::optional<Json>& json = std::nullopt, const HTTPHeaderMap& headers = {});

    struct ExchangeResult {
        std::optional<HTTPResponseHead> response; // none when the answer was not HTTP
        Bytes body;
    };
    // No Accept header of its own and no status check.
    ExchangeResult exchangeResponse(Method method, std::string_view path, const HTTPQuery& query = {},
                                    const std::optional<Json>& json = std::nullopt, const HTTPHeaderMap& headers = {});
    std::pair<int, Bytes> exchange(Method method, std::string_view path, const HTTPQuery& query = {},
                                   const std::optional<Json>& json = std::nullopt, const HTTPHeaderMap& headers = {});

    // send(), then the body as JSON (fragments allowed; an empty body is null).
    Json json(Method method, std::string_view path, const HTTPQuery& query = {},
              const std::optional<Json>& body = std::nullopt, const HTTPHeaderMap& headers = {});

    // json(), then T::fromJson; a decoding failure is HTTPError "T: why". T names itself with
    // `static constexpr std::string_view typeName`.
    template <typename T>
    T decode(Method method, std::string_view path, const HTTPQuery& query = {},
             const std::optional<Json>& body = std::nullopt, const HTTPHeaderMap& headers = {})
    {
        Json value = json(method, path, query, body, headers);
        try {
            return T::fromJson(value);
        } catch (const std::exception& e) {
            throw HTTPError::badResponse(std::string(T::typeName) + ": " + e.what());
        }
    }

    // POSTs one file as multipart/form-data; any status is returned, not thrown.
    std::pair<int, Bytes> upload(std::string_view path, std::string_view field, std::string_view filename,
                                 std::string_view mimeType, BytesView data, const HTTPHeaderMap& headers = {});

    // The message of a failed answer: "message", "error", "errorMessage" or "detail" of a JSON
    // object (or their "message"), else the first 300 characters of a plain-text body.
    static std::optional<std::string> serverMessage(BytesView body);

    // The part's Content-Type: the MIME type without line breaks when it reads "type/subtype",
    // else "application/octet-stream", so no value can add a header line of its own.
    static std::string partContentType(std::string_view mimeType);

    // A file name as a part's quoted filename carries it: invalid UTF-8 becomes U+FFFD, double
    // quotes and backslashes become "_", line breaks and every other control character (C0, DEL,
    // C1) are dropped, and the name keeps at most maximumPartFileNameBytes bytes of whole
    // characters. Names from the disk are the user's, so they cannot end the quoted text early.
    static constexpr std::size_t maximumPartFileNameBytes = 255;
    static std::string partFileName(std::string_view filename);

    // The multipart body of upload(), for a given boundary; the file name as partFileName gives it.
    static Bytes multipartBody(std::string_view boundary, std::string_view field, std::string_view filename,
                               std::string_view mimeType, BytesView data);

private:
    HTTPRequest request(Method method, std::string_view path, const HTTPQuery& query, const std::optional<Json>& json,
                        const HTTPHeaderMap& headers, bool acceptJSON) const;

    std::string baseURL_;
    std::shared_ptr<URLSession> session_;
};

} // namespace kovra
