#pragma once
// The transport of backup records to a backup server: upload one (with an idempotency key, so a
// retried upload is not stored twice) and delete one by id. Every failure is a
// BackupTransportError of one of seven kinds with a fixed sentence; the caller owns the retry
// policy, nothing here retries. Records may hold a user's data: the server must be reached over
// https, or plain http only on this machine. Calls block and keep no state, so they may overlap.
#include <memory>
#include <optional>
#include <string>
#include <string_view>

#include "Base/Error.hpp"
#include "Network/HTTPClient.hpp"

namespace kovra {

class BackupTransportError : public Error {
public:
    enum class Kind { network, badRequest, quota, tooLarge, checksum, rateLimited, server };
    static std::string_view rawValue(Kind kind);
    // The kind of its raw text, matched exactly.
    static std::optional<Kind> kindOf(std::string_view raw);

    BackupTransportError(Kind kind, std::string message, std::optional<int> status = std::nullopt,
                         std::optional<double> retryAfter = std::nullopt);

    Kind kind() const noexcept { return kind_; }
    std::string message() const { return what(); }
    std::optional<int> status() const noexcept { return status_; } // none when no reply came
    std::optional<double> retryAfter() const noexcept { return retryAfter_; } // seconds

    bool operator==(const BackupTransportError& other) const;

private:
    Kind kind_;
    std::optional<int> status_;
    std::optional<double> retryAfter_;
};

class BackupTransport {
public:
    // The bundle setting naming the backup server.
    static constexpr std::string_view urlSetting = "backupServerURL";

    // None when the address is neither https nor plain http to this machine ("localhost",
    // "127.0.0.1", "::1", any port); the scheme is taken exactly as written.
    static std::optional<BackupTransport> make(std::string baseURL, std::shared_ptr<URLSession> session);
    // On the address of the bundle setting.
    static std::optional<BackupTransport> fromSettings(std::shared_ptr<URLSession> session);
    static bool acceptsAddress(std::string_view address);

    // The base address without leading or trailing "/".
    std::string endpoint() const;

    // POSTs the record to the base address; gives the server's answer, which holds the new
    // record's "id". A given key (even empty) goes out as "Idempotency-Key".
    Json upload(const Json& body, const std::optional<std::string>& idempotencyKey = std::nullopt);
    // DELETEs base/<id> with the id as one path segment; a record already gone (404) is deleted.
    void remove(std::string_view id);

    // The error of a reply outside 2xx (status 0: the reply was not HTTP).
    static BackupTransportError error(int status, BytesView body, std::optional<double> retryAfter);
    // A Retry-After header in seconds; none for any other form (an HTTP date).
    static std::optional<double> retryAfterSeconds(std::string_view header);

private:
    explicit BackupTransport(HTTPClient http) : http_(std::move(http)) {}
    HTTPClient::ExchangeResult exchange(HTTPClient::Method method, std::string_view path, const std::optional<Json>& body,
                                        const HTTPHeaderMap& headers);
    HTTPClient http_;
};

} // namespace kovra
