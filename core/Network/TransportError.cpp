/*
 * Turns a failed transfer into an exception carrying a text for users, a kind, and a verdict on
 * whether the peer may have received the request. A libcurl result is first sorted into a kind.
 * The kind alone gives a default verdict, which the constructor taking a Progress then corrects
 * with what the transport saw.
 */
#include "Network/TransportError.hpp"

#include <utility>

#include <curl/curl.h>

namespace kovra {

namespace {

TransportError::Kind kindOf(CURLcode code)
{
    using Kind = TransportError::Kind;
    switch (code) {
    case CURLE_COULDNT_RESOLVE_HOST:
    case CURLE_COULDNT_RESOLVE_PROXY: return Kind::dns;
    case CURLE_COULDNT_CONNECT: return Kind::connect;
    // Also the result when the connect time limit runs out, so the kind alone cannot tell whether
    // anything was sent.
    case CURLE_OPERATION_TIMEDOUT: return Kind::timeout;
    case CURLE_SSL_CONNECT_ERROR:
    case CURLE_PEER_FAILED_VERIFICATION:
    case CURLE_SSL_CERTPROBLEM:
    case CURLE_SSL_CIPHER:
    case CURLE_SSL_CACERT_BADFILE:
    case CURLE_SSL_ISSUER_ERROR:
    case CURLE_SSL_PINNEDPUBKEYNOTMATCH:
    case CURLE_SSL_INVALIDCERTSTATUS: return Kind::tls;
    case CURLE_UNSUPPORTED_PROTOCOL:
    case CURLE_URL_MALFORMAT: return Kind::badURL;
    case CURLE_TOO_MANY_REDIRECTS: return Kind::tooManyRedirects;
    case CURLE_GOT_NOTHING:
    case CURLE_SEND_ERROR:
    case CURLE_RECV_ERROR:
    case CURLE_PARTIAL_FILE:
    case CURLE_HTTP2:
    case CURLE_HTTP2_STREAM: return Kind::connectionLost;
    // Unlisted codes count as possibly sent unless the transfer was watched.
    default: return Kind::other;
    }
}

// Failures of these kinds happen before the request is written to a connection. A timeout is
// not among them: the idle timer also runs out while an answer is awaited. Only for failures whose
// transfer was not watched.
bool failsBeforeSending(TransportError::Kind kind)
{
    using Kind = TransportError::Kind;
    return kind == Kind::dns || kind == Kind::connect || kind == Kind::tls || kind == Kind::badURL;
}

} // namespace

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
    case Kind::redirectRefused:
        return "The server redirected the request to another server. Kovra did not follow it, so nothing was sent there.";
    case Kind::tooLarge: return "The requested resource exceeds the maximum size allowed.";
    case Kind::other: return "An unknown error occurred.";
    }
    // Reached only by a value outside the enumerators; with no default above, compilers can warn
    // about a kind left out.
    return "An unknown error occurred.";
}

TransportError::TransportError(Kind kind, std::string detail)
    : Error(text(kind))
    , kind_(kind)
    , detail_(std::move(detail))
    , mayHaveReachedPeer_(!failsBeforeSending(kind))
{
}

TransportError::TransportError(Kind kind, Progress progress, std::string detail)
    : TransportError(kind, std::move(detail))
{
    // Watching overrides the kind both ways: a timeout before any request started becomes false, a
    // TLS failure on a redirect's second connection becomes true.
    if (progress.watched) mayHaveReachedPeer_ = progress.requestStarted;
    // An answer can only raise the verdict: unwatched, a redirect followed by a failed name lookup
    // gives false by kind, but the first server did get a request.
    mayHaveReachedPeer_ = mayHaveReachedPeer_ || progress.answered;
}

TransportError TransportError::fromCurl(int code, Progress progress)
{
    const auto result = static_cast<CURLcode>(code);
    return TransportError(kindOf(result), progress, curl_easy_strerror(result));
}

TransportError TransportError::beforeSending(Kind kind)
{
    Progress nothingWritten;
    // Watched with no request started forces the verdict to false, even for cancelled, whose kind
    // alone would give true.
    nothingWritten.watched = true;
    return TransportError(kind, nothingWritten);
}

} // namespace kovra
