#include "Network/TransportError.hpp"

namespace kovra {

const char* TransportError::text(Kind kind)
{
    switch (kind) {
    case Kind::dns: return "A server with the specified hostname could not be found.";
    case Kind::connect: return "Could not connect to the server.";
    case Kind::timeout: return "The request timed out.";
    case Kind::tls: return "An SSL error has occurred and a secure connection to the server cannot be made.";
    case Kind::cancelled: return "cancelled";
    case Kind::connectionLost: return "The network connection was lost.";
    case Kind::badURL: return "unsupported URL";
    case Kind::tooManyRedirects: return "too many HTTP redirects";
    case Kind::tooLarge: return "The requested resource exceeds the maximum size allowed.";
    case Kind::other: return "An unknown error occurred.";
    }
    return "An unknown error occurred.";
}

TransportError::TransportError(Kind kind, std::string detail)
    : Error(text(kind))
    , kind_(kind)
    , detail_(std::move(detail))
{
}

} // namespace kovra
