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

    Kind kind() const noexcept { return kind_; }
    // The transport library's own words, for the log.
    const std::string& detail() const noexcept { return detail_; }

    static const char* text(Kind kind);

private:
    Kind kind_;
    std::string detail_;
};

} // namespace kovra
