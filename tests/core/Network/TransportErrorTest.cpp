// Which failed requests may have reached the peer: only those that surely never left are plain
// failures to a broadcast; every other outcome may have put a transaction on its way.
#include <gtest/gtest.h>

#include <curl/curl.h>

#include "Network/TransportError.hpp"

using namespace kovra;
using Kind = TransportError::Kind;
using Progress = TransportError::Progress;

namespace {

Progress progress(bool watched, bool requestStarted, bool answered)
{
    Progress progress;
    progress.watched = watched;
    progress.requestStarted = requestStarted;
    progress.answered = answered;
    return progress;
}

const Progress unwatched = progress(false, false, false);
const Progress unwatchedAnswered = progress(false, false, true);
const Progress nothingWritten = progress(true, false, false);
const Progress requestStarted = progress(true, true, false);
const Progress redirectedFirst = progress(true, true, true);

} // namespace

TEST(TransportError, JudgesWhetherACurlFailureMayHaveReachedThePeer)
{
    struct Case {
        CURLcode code;
        Progress progress;
        Kind kind;
        bool mayHaveReachedPeer;
    } cases[] = {
        // Unwatched, the kind decides. Nothing left this machine:
        {CURLE_COULDNT_RESOLVE_HOST, unwatched, Kind::dns, false},
        {CURLE_COULDNT_RESOLVE_PROXY, unwatched, Kind::dns, false},
        {CURLE_COULDNT_CONNECT, unwatched, Kind::connect, false},
        {CURLE_SSL_CONNECT_ERROR, unwatched, Kind::tls, false},
        {CURLE_PEER_FAILED_VERIFICATION, unwatched, Kind::tls, false},
        {CURLE_SSL_CACERT_BADFILE, unwatched, Kind::tls, false},
        {CURLE_URL_MALFORMAT, unwatched, Kind::badURL, false},
        {CURLE_UNSUPPORTED_PROTOCOL, unwatched, Kind::badURL, false},
        // … the request may have been taken before the connection broke or went quiet:
        {CURLE_OPERATION_TIMEDOUT, unwatched, Kind::timeout, true},
        {CURLE_SEND_ERROR, unwatched, Kind::connectionLost, true},
        {CURLE_RECV_ERROR, unwatched, Kind::connectionLost, true},
        {CURLE_GOT_NOTHING, unwatched, Kind::connectionLost, true},
        {CURLE_PARTIAL_FILE, unwatchedAnswered, Kind::connectionLost, true},
        {CURLE_HTTP2_STREAM, unwatched, Kind::connectionLost, true},
        {CURLE_TOO_MANY_REDIRECTS, unwatchedAnswered, Kind::tooManyRedirects, true},
        {CURLE_WRITE_ERROR, unwatchedAnswered, Kind::other, true},
        {CURLE_ABORTED_BY_CALLBACK, unwatched, Kind::other, true},
        // … and a server answered (a redirect) before the next hop failed: the first one has it.
        {CURLE_UNSUPPORTED_PROTOCOL, unwatchedAnswered, Kind::badURL, true},
        {CURLE_COULDNT_RESOLVE_HOST, unwatchedAnswered, Kind::dns, true},
        {CURLE_COULDNT_CONNECT, unwatchedAnswered, Kind::connect, true},
        {CURLE_PEER_FAILED_VERIFICATION, unwatchedAnswered, Kind::tls, true},

        // Watched: no request was about to be written, so none left, whatever the kind — a
        // connect or TLS handshake that timed out, a connection that broke during the handshake.
        {CURLE_OPERATION_TIMEDOUT, nothingWritten, Kind::timeout, false},
        {CURLE_RECV_ERROR, nothingWritten, Kind::connectionLost, false},
        {CURLE_SEND_ERROR, nothingWritten, Kind::connectionLost, false},
        {CURLE_GOT_NOTHING, nothingWritten, Kind::connectionLost, false},
        {CURLE_COULDNT_CONNECT, nothingWritten, Kind::connect, false},
        {CURLE_ABORTED_BY_CALLBACK, nothingWritten, Kind::other, false},
        // A request was about to be written: it may have left, whatever the kind — even a failed
        // connect (libcurl sends again on a fresh connection when a reused one died under the first).
        {CURLE_OPERATION_TIMEDOUT, requestStarted, Kind::timeout, true},
        {CURLE_GOT_NOTHING, requestStarted, Kind::connectionLost, true},
        {CURLE_SEND_ERROR, requestStarted, Kind::connectionLost, true},
        {CURLE_COULDNT_CONNECT, requestStarted, Kind::connect, true},
        {CURLE_UNSUPPORTED_PROTOCOL, redirectedFirst, Kind::badURL, true},
        {CURLE_PEER_FAILED_VERIFICATION, redirectedFirst, Kind::tls, true},
    };
    for (const auto& c : cases) {
        const TransportError error = TransportError::fromCurl(c.code, c.progress);
        SCOPED_TRACE(error.detail() + (c.progress.watched ? " watched" : " unwatched") +
                     (c.progress.requestStarted ? ", request started" : "") + (c.progress.answered ? ", answered" : ""));
        EXPECT_EQ(error.kind(), c.kind);
        EXPECT_EQ(error.mayHaveReachedPeer(), c.mayHaveReachedPeer);
        EXPECT_STREQ(error.what(), TransportError::text(c.kind));
        EXPECT_EQ(error.detail(), curl_easy_strerror(c.code));
    }
}

TEST(TransportError, TheTransportsOwnStopsJudgeByWhatTheTransferReached)
{
    for (Kind kind : {Kind::timeout, Kind::cancelled, Kind::tooLarge, Kind::connectionLost}) {
        SCOPED_TRACE(TransportError::text(kind));
        // Unwatched, the idle timer, a cancel and the size bound may all end requests that were sent …
        EXPECT_TRUE(TransportError(kind).mayHaveReachedPeer());
        EXPECT_TRUE(TransportError(kind, unwatched).mayHaveReachedPeer());
        // … watched, only those whose request was about to be written or answered.
        EXPECT_FALSE(TransportError(kind, nothingWritten).mayHaveReachedPeer());
        EXPECT_TRUE(TransportError(kind, requestStarted).mayHaveReachedPeer());
        EXPECT_TRUE(TransportError(kind, progress(true, false, true)).mayHaveReachedPeer());
        EXPECT_STREQ(TransportError(kind, requestStarted).what(), TransportError::text(kind));
    }
    // Stopped before it started, a request never left, whatever the kind.
    const TransportError early = TransportError::beforeSending(Kind::cancelled);
    EXPECT_EQ(early.kind(), Kind::cancelled);
    EXPECT_FALSE(early.mayHaveReachedPeer());
    EXPECT_STREQ(early.what(), "cancelled");
}
