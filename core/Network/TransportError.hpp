#pragma once
// A request that did not get an answer: the name did not resolve, the connection failed or was
// lost, nothing arrived within the idle timeout or the deadline, TLS failed, a redirect led where
// the request may not go, or the request was cancelled.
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
        redirectRefused, // to another origin, for a request that stays on its own
        tooLarge,
        other,
    };

    // How far a failed transfer had come, as the transport saw it.
    struct Progress {
        // The transport watched for each moment a request was about to be written to a ready
        // connection (libcurl's pre-request hook). When it could not, the kind of failure decides.
        bool watched = false;
        // A request was about to be written: from then on it may have left, whatever came later.
        bool requestStarted = false;
        // A server had sent the head of an answer (a redirect), so a request reached it.
        bool answered = false;
    };

    // A failure of which nothing more is known: its kind decides whether the request may have left.
    TransportError(Kind kind, std::string detail = {});
    TransportError(Kind kind, Progress progress, std::string detail = {});
    // A failed transfer's libcurl result (a CURLcode), with libcurl's words as the detail.
    static TransportError fromCurl(int code, Progress progress);
    // A request stopped before any of it left this machine.
    static TransportError beforeSending(Kind kind);

    Kind kind() const noexcept { return kind_; }
    // The transport library's own words, for the log.
    const std::string& detail() const noexcept { return detail_; }

    // Whether the peer may have received the request. Only a request that surely never left did
    // not: no request was about to be written when the transfer ended (a name that did not
    // resolve, a connection or TLS session that never came up, a cancel or an idle timeout before
    // that), and no server had answered. Once a request was about to be written, any later break
    // (an answer lost, late or too large, a cancel half-way) may have come after the peer took it,
    // so a broadcast that fails this way may still land and must not be reported as failed. When
    // the transport could not watch, the failures that come before any request is written (name,
    // connection, TLS, address) are the only ones taken as "never left".
    bool mayHaveReachedPeer() const noexcept { return mayHaveReachedPeer_; }

    static const char* text(Kind kind);

private:
    Kind kind_;
    std::string detail_;
    bool mayHaveReachedPeer_;
};

} // namespace kovra
