// Which failed requests may have reached the peer: only those that surely never left are plain
// failures to a broadcast; every other outcome may have put a transaction on its way.
#include <gtest/gtest.h>

#include <curl/curl.h>

#include "Network/TransportError.hpp"

using namespace kovra;
using Kind = TransportError::Kind;

TEST(TransportError, JudgesWhetherACurlFailureMayHaveReachedThePeer)
{
    struct Case {
        CURLcode code;
        bool answered; // a status line had come before the failure
        Kind kind;
        bool mayHaveReachedPeer;
    } cases[] = {
        // Nothing left this machine.
        {CURLE_COULDNT_RESOLVE_HOST, false, Kind::dns, false},
        {CURLE_COULDNT_RESOLVE_PROXY, false, Kind::dns, false},
        {CURLE_COULDNT_CONNECT, false, Kind::connect, false},
        {CURLE_SSL_CONNECT_ERROR, false, Kind::tls, false},
        {CURLE_PEER_FAILED_VERIFICATION, false, Kind::tls, false},
        {CURLE_SSL_CACERT_BADFILE, false, Kind::tls, false},
        {CURLE_URL_MALFORMAT, false, Kind::badURL, false},
        {CURLE_UNSUPPORTED_PROTOCOL, false, Kind::badURL, false},
        // The request may have been taken before the connection broke or went quiet.
        {CURLE_OPERATION_TIMEDOUT, false, Kind::timeout, true},
        {CURLE_SEND_ERROR, false, Kind::connectionLost, true},
        {CURLE_RECV_ERROR, false, Kind::connectionLost, true},
        {CURLE_GOT_NOTHING, false, Kind::connectionLost, true},
        {CURLE_PARTIAL_FILE, true, Kind::connectionLost, true},
        {CURLE_HTTP2_STREAM, false, Kind::connectionLost, true},
        {CURLE_TOO_MANY_REDIRECTS, true, Kind::tooManyRedirects, true},
        {CURLE_WRITE_ERROR, true, Kind::other, true},
        {CURLE_ABORTED_BY_CALLBACK, false, Kind::other, true},
        // A server answered (a redirect) before the next hop failed: the first one has the request.
        {CURLE_UNSUPPORTED_PROTOCOL, true, Kind::badURL, true},
        {CURLE_COULDNT_RESOLVE_HOST, true, Kind::dns, true},
        {CURLE_COULDNT_CONNECT, true, Kind::connect, true},
        {CURLE_PEER_FAILED_VERIFICATION, true, Kind::tls, true},
    };
    for (const auto& c : cases) {
        const TransportError error = TransportError::fromCurl(c.code, c.answered);
        SCOPED_TRACE(error.detail() + (c.answered ? " after an answer" : ""));
        EXPECT_EQ(error.kind(), c.kind);
        EXPECT_EQ(error.mayHaveReachedPeer(), c.mayHaveReachedPeer);
        EXPECT_STREQ(error.what(), TransportError::text(c.kind));
        EXPECT_EQ(error.detail(), curl_easy_strerror(c.code));
    }
}

TEST(TransportError, TheTransportsOwnStopsAndBoundsMayHaveReachedThePeer)
{
    // The idle timer, a cancel half-way and the size bound all end requests that were sent.
    for (Kind kind : {Kind::timeout, Kind::cancelled, Kind::tooLarge, Kind::connectionLost})
        EXPECT_TRUE(TransportError(kind).mayHaveReachedPeer()) << TransportError::text(kind);
    // Stopped before it started, a request never left, whatever the kind.
    const TransportError early = TransportError::beforeSending(Kind::cancelled);
    EXPECT_EQ(early.kind(), Kind::cancelled);
    EXPECT_FALSE(early.mayHaveReachedPeer());
    EXPECT_STREQ(early.what(), "cancelled");
}
