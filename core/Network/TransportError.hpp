#pragma once
// A request that did not get an answer: the name did not resolve, the connection failed or was
// lost, nothing arrived within the idle timeout, TLS failed, or the request was cancelled.
// Only the transport (URLSession) throws it; the texts are those users know from desktop apps.
#include <string>

#include "Base/Error.hpp"

namespace kovra {

class TransportError : public Error {
public:
    enum class Kind {
        dns,
        connect,
        timeout,
        tls,
        cancelled,
        connectionLost,
        badURL,
        tooManyRedirects,
        tooLarge,
        other,
    };

    TransportError(Kind kind, std::string detail = {});
    // A failed transfer's libcurl result (a CURLcode), with libcurl's words as the detail.
    // `answered`: a server had sent the head of an answer (a redirect) before the failure, so
    // the request reached it whatever failed later.
    static TransportError fromCurl(int code, bool answered);
    // A request stopped before any of it left this machine.
    static TransportError beforeSending(Kind kind);

    Kind kind() const noexcept { return kind_; }
    // The transport library's own words, for the log.
    const std::string& detail() const noexcept { return detail_; }

    // Whether the peer may have received the request. Only a request that surely never left
    // did not: the name did not resolve, no connection or TLS session came up, the address was
    // refused, or it was stopped before it started. Any later break (an answer lost, late or too
    // large, a cancel half-way) may have come after the peer took it, so a broadcast that fails
    // this way may still land and must not be reported as failed.
    bool mayHaveReachedPeer() const noexcept { return mayHaveReachedPeer_; }

    static const char* text(Kind kind);

private:
    Kind kind_;
    std::string detail_;
    bool mayHaveReachedPeer_;
};

} // namespace kovra
