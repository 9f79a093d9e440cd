/*
 * Checks how HTTPClient builds addresses, headers and bodies and how it turns answers into values
 * or errors. The static helpers and the address joining are called directly; the rest runs against
 * a FakeServer on which a test first scripts a reply, then sends, then reads with last() what
 * arrived. Two families of calls differ on a status outside 200 to 299: send throws an HTTPError
 * carrying the server's own message, while exchange, exchangeResponse and upload hand the status
 * back.
 */
#include <gtest/gtest.h>

#include "TestSupport.hpp"

#include "FakeServer.hpp"
#include "Network/HTTPClient.hpp"

using namespace kovra;
using kovra::test::errorOf;
using kovra::test::FakeServer;
using Method = HTTPClient::Method;

namespace {

// Built from the byte range and not from a C string, so a zero byte in a body doesn't cut the
// comparison short.
std::string text(const Bytes& bytes)
{
    return std::string(bytes.begin(), bytes.end());
}

HTTPClient clientOn(const std::string& base)
{
    return HTTPClient(base, std::make_shared<URLSession>());
}

} // namespace

TEST(HTTPClientURL, JoinsPathsAndSortsQueryItems)
{
    struct Case {
        const char* base;
        const char* path;
        HTTPQuery query;
        const char* url;
    };
    const Case cases[] = {
        {"https://api.example.com/", "/v1/items/", {}, "https://api.example.com/v1/items"},
        {"https://api.example.com///", "//v1//", {}, "https://api.example.com/v1"},
        {"https://api.example.com/base/", "", {}, "https://api.example.com/base"},
        {"https://api.example.com/base/", "///", {}, "https://api.example.com/base"},
        {"https://api.example.com", "http://other.example/x/", {}, "http://other.example/x/"},
        {"https://api.example.com", "https://other.example/", {}, "https://other.example/"},
        {"https://api.example.com", "HTTPS://other.example", {}, "https://api.example.com/HTTPS://other.example"},
        {"https://api.example.com", "p", {{"b", "2"}, {"a", "1"}, {"c", std::nullopt}}, "https://api.example.com/p?a=1&b=2"},
        {"https://api.example.com", "p?z=9", {{"a", "1"}}, "https://api.example.com/p?z=9&a=1"},
        {"https://api.example.com", "p", {{"e", ""}}, "https://api.example.com/p?e="},
        {"https://api.example.com", "p", {{"q", "a b&c=d/é"}}, "https://api.example.com/p?q=a%20b%26c%3Dd%2F%C3%A9"},
        {"https://api.example.com", "p", {{"c", std::nullopt}}, "https://api.example.com/p"},
    };
    for (const auto& c : cases) EXPECT_EQ(clientOn(c.base).url(c.path, c.query), c.url) << c.base << " + " << c.path;
}

TEST(HTTPClientURL, AnUnparsableAddressFails)
{
    // url() itself throws, so no request is needed to see a bad address. The message shows the
    // address after joining, not the parts given.
    EXPECT_EQ(errorOf([] { clientOn("https://api.example.com").url("bad path"); }),
              "Unexpected response: bad URL https://api.example.com/bad path");
    EXPECT_EQ(errorOf([] { clientOn("not a url").url("x"); }), "Unexpected response: bad URL not a url/x");
}

TEST(HTTPClient, MethodsFromTheirExactNames)
{
    EXPECT_EQ(HTTPClient::method("GET"), Method::get);
    // `delete` is a C++ keyword, so the enumerator is `del` while the name on the wire stays
    // DELETE.
    EXPECT_EQ(HTTPClient::method("DELETE"), Method::del);
    EXPECT_EQ(HTTPClient::method("get"), std::nullopt);
    EXPECT_EQ(HTTPClient::method("HEAD"), std::nullopt);
    EXPECT_EQ(HTTPClient::rawValue(Method::patch), "PATCH");
}

TEST(HTTPClient, HeaderPrecedence)
{
    FakeServer server;
    server.reply("POST", "/h", 200, "{}");
    server.reply("GET", "/h", 200, "{}");
    HTTPClient client(server.url(), std::make_shared<URLSession>(), {{"X-Key", "default"}, {"Accept", "text/plain"}});

    // A header of the call beats a default of the client, which beats what send would add by
    // itself.
    client.send(Method::get, "/h", {}, std::nullopt, {{"X-Key", "call"}});
    EXPECT_EQ(server.last().header("X-Key"), "call");
    EXPECT_EQ(server.last().header("Accept"), "text/plain"); // a default replaces the client's own

    HTTPClient plain(server.url(), std::make_shared<URLSession>());
    plain.send(Method::get, "/h");
    EXPECT_EQ(server.last().header("Accept"), "application/json");
    plain.send(Method::get, "/h", {}, std::nullopt, {{"Accept", "application/xml"}});
    EXPECT_EQ(server.last().header("Accept"), "application/xml");

    // A caller's Content-Type goes out only without a JSON body.
    plain.send(Method::post, "/h", {}, std::nullopt, {{"Content-Type", "text/csv"}});
    EXPECT_EQ(server.last().header("Content-Type"), "text/csv");
    // An empty object is still a JSON body, unlike std::nullopt, so the type is fixed to
    // application/json and the caller's text/csv is dropped.
    plain.send(Method::post, "/h", {}, Json(JsonObject{}), {{"Content-Type", "text/csv"}});
    EXPECT_EQ(server.last().header("Content-Type"), "application/json");
    EXPECT_EQ(server.last().body, "{}");

    // exchange() and upload() add no Accept header of their own.
    plain.exchange(Method::get, "/h");
    EXPECT_FALSE(server.last().hasHeader("Accept"));
    plain.upload("/h", "file", "a.txt", "text/plain", Bytes{'x'});
    EXPECT_FALSE(server.last().hasHeader("Accept"));
}

TEST(HTTPClient, SendsJSONBodiesOfAnyKind)
{
    FakeServer server;
    server.reply("PUT", "/j", 200, "");
    HTTPClient client = clientOn(server.url());
    JsonObject object;
    // `b` is set before `a` to show that the wire keeps the order of insertion and doesn't sort.
    // The slash in the value isn't escaped.
    object.set("b", 1);
    object.set("a", "x/y");
    const std::pair<Json, const char*> cases[] = {
        {Json(std::move(object)), R"({"b":1,"a":"x/y"})"}, {Json("text"), "\"text\""}, {Json(42), "42"},
        {Json(true), "true"},                              {Json(), "null"},
    };
    for (const auto& [body, wire] : cases) {
        // A null Json is a body of its own and sends the four characters `null`; only std::nullopt
        // would mean no body.
        client.send(Method::put, "/j", {}, body);
        EXPECT_EQ(server.last().body, wire);
    }
}

TEST(HTTPClient, StatusErrorsCarryTheServersMessage)
{
    FakeServer server;
    struct Case {
        int status;
        std::string body;
        const char* contentType;
        std::string error;
    };
    const std::string page(1000, 'p');
    // `message` is tried before `error`, and a value that is no text, such as 7, is passed over.
    // An object in that place is asked for its own `message`. An empty message counts, so the
    // colon stays in "HTTP 500: "; an object with none of these members leaves the bare status. A
    // body that is no JSON object is used as trimmed text, cut to 300 characters: "<html>" takes
    // 6, which leaves 294 of the page. Blank or invalid UTF-8 text gives no message.
    const Case cases[] = {
        {404, R"({"error":{"message":"Pool not found"}})", "application/json", "HTTP 404: Pool not found"},
        {500, R"({"message":""})", "application/json", "HTTP 500: "},
        {502, R"({"status":"down"})", "application/json", "HTTP 502"},
        {400, R"({"message":7,"error":"second","detail":"third"})", "application/json", "HTTP 400: second"},
        {422, R"({"errorMessage":{"message":"inner"}})", "application/json", "HTTP 422: inner"},
        {503, " \n Service unavailable \r\n", "text/plain", "HTTP 503: Service unavailable"},
        {504, "<html>" + page + "</html>", "text/html", "HTTP 504: <html>" + page.substr(0, 294)},
        {500, "[\"array\"]", "application/json", "HTTP 500: [\"array\"]"},
        {500, "   ", "text/plain", "HTTP 500"},
        {500, "\xff\xfe bad", "application/octet-stream", "HTTP 500"},
        {300, "{}", "application/json", "HTTP 300"},
    };
    HTTPClient client = clientOn(server.url());
    for (const auto& c : cases) {
        // Each round scripts the same path again, and the newest reply is the one served.
        server.reply("GET", "/fail", c.status, c.body, c.contentType);
        try {
            client.send(Method::get, "/fail");
            // Marks the test as failed but lets the loop go on, so the other rows still run.
            ADD_FAILURE() << c.status << " did not fail";
        } catch (const HTTPError& e) {
            EXPECT_EQ(std::string(e.what()), c.error);
            EXPECT_EQ(e.statusCode(), c.status);
            // The message may be shortened or missing, but body() keeps the answer in full.
            EXPECT_EQ(text(e.body()), c.body);
        }
    }
    // Both ends of the range that counts as success; the 300 in the table above is the first
    // status past it.
    for (int status : {200, 299}) {
        server.reply("GET", "/ok", status, "fine");
        EXPECT_EQ(text(client.send(Method::get, "/ok")), "fine");
    }
}

TEST(HTTPClient, ServerMessageCutsAtUserPerceivedCharacters)
{
    // 301 family emoji (each several code points) and accented letters: never split.
    std::string family = "\xF0\x9F\x91\xA8\xE2\x80\x8D\xF0\x9F\x91\xA9\xE2\x80\x8D\xF0\x9F\x91\xA7";
    std::string body;
    for (int i = 0; i < 301; ++i) body += family;
    std::string expected;
    for (int i = 0; i < 300; ++i) expected += family;
    EXPECT_EQ(HTTPClient::serverMessage(asBytes(body)), expected);

    std::string accents;
    for (int i = 0; i < 310; ++i) accents += "e\xCC\x81"; // e + combining acute
    // Ten of the 310 letters are cut. Each takes three bytes, one for the e and two for the
    // accent, so 900 remain.
    EXPECT_EQ(HTTPClient::serverMessage(asBytes(accents))->size(), 300u * 3u);
    // Trimming covers Unicode blanks too: U+00A0 in front and the line separator U+2028 at the
    // end.
    EXPECT_EQ(HTTPClient::serverMessage(asBytes("\xC2\xA0 no-break spaces \xE2\x80\xA8")), "no-break spaces");
    // No message at all, which differs from a present but empty one.
    EXPECT_EQ(HTTPClient::serverMessage({}), std::nullopt);
}

TEST(HTTPClient, JsonAndExchange)
{
    FakeServer server;
    server.reply("GET", "/empty", 204, "");
    server.reply("GET", "/number", 200, "42", "text/plain");
    server.reply("GET", "/junk", 200, "not json", "text/plain");
    server.reply("GET", "/teapot", 418, "short and stout", "text/plain");
    HTTPClient client = clientOn(server.url());
    // An empty body reads as null and is not a parse error, so a 204 needs no special care from
    // the caller.
    EXPECT_TRUE(client.json(Method::get, "/empty").isNull());
    // The reply is labelled text/plain and still parsed: the body decides, not its Content-Type.
    EXPECT_EQ(client.json(Method::get, "/number"), Json(42));
    EXPECT_EQ(errorOf([&] { client.json(Method::get, "/junk"); }), "Unexpected response: body is not JSON");

    auto [status, body] = client.exchange(Method::get, "/teapot");
    EXPECT_EQ(status, 418);
    EXPECT_EQ(text(body), "short and stout");
    auto response = client.exchangeResponse(Method::get, "/teapot");
    // Must stop the test when it fails, because the next lines read through it.
    ASSERT_TRUE(response.response);
    EXPECT_EQ(response.response->status, 418);
    EXPECT_EQ(response.response->header("Content-Type"), "text/plain");
}

// What decode<T> needs from a type: fromJson to build the value, throwing on a bad one, and
// typeName to name the type in the error.
struct Pool {
    static constexpr std::string_view typeName = "Pool";
    std::string name;
    static Pool fromJson(const Json& value)
    {
        const Json* name = value.find("name");
        // A `name` of another JSON type is refused with the same words as an absent one.
        if (!name || !name->string()) throw std::runtime_error("the member \"name\" is missing");
        return {*name->string()};
    }
};

TEST(HTTPClient, DecodeNamesTheTypeThatFailed)
{
    FakeServer server;
    server.reply("GET", "/pool", 200, R"({"name":"ETH/USDC"})");
    server.reply("GET", "/bad", 200, R"({"id":1})");
    HTTPClient client = clientOn(server.url());
    EXPECT_EQ(client.decode<Pool>(Method::get, "/pool").name, "ETH/USDC");
    // decode puts the type's name in front of the text that fromJson threw, so the reader learns
    // which type didn't fit.
    EXPECT_EQ(errorOf([&] { client.decode<Pool>(Method::get, "/bad"); }),
              "Unexpected response: Pool: the member \"name\" is missing");
}

TEST(HTTPClient, MultipartBodyIsExact)
{
    // The quote becomes an underscore and the line break vanishes, so the file name can't end its
    // quoted text or its header line. The content holds a zero byte, hence the explicit length of
    // 3 in the expected string.
    Bytes body = HTTPClient::multipartBody("kovra-B", "attachment", "a\"b\r\nc.png", "image/png", Bytes{0x89, 'P', 0x00});
    std::string expected = std::string("--kovra-B\r\n")
                           + "Content-Disposition: form-data; name=\"attachment\"; filename=\"a_bc.png\"\r\n"
                           + "Content-Type: image/png\r\n\r\n" + std::string("\x89P\0", 3) + "\r\n--kovra-B--\r\n";
    EXPECT_EQ(text(body), expected);
}

TEST(HTTPClient, APartsFileNameIsCleanedByOneRule)
{
    const std::string longName = std::string(300, 'a') + ".pdf";
    // 127 two-byte letters fill 254 bytes; the next one would pass 255 and is left out whole.
    std::string letters;
    for (int i = 0; i < 130; ++i) letters += "\xc3\xa9";
    // The string with the zero byte needs its length, 16, or it would end after the `a`. Some
    // literals are split because a following b or c would be read as part of the hex escape.
    // Removing ESC leaves its visible rest, "[31m". Each of the two invalid bytes becomes its own
    // U+FFFD. The limit is 255 bytes and pays no heed to the extension, so the long name loses its
    // ".pdf".
    const std::vector<std::tuple<std::string, std::string, std::string>> cases = {
        {"an ordinary name", "receipt.png", "receipt.png"},
        {"quotes", "a\"b\".png", "a_b_.png"},
        {"line breaks", "a\r\nb.png", "ab.png"},
        {"other C0 controls and DEL", std::string("a\0b\tc\x1b[31md\x7f.png", 16), "abc[31md.png"},
        {"C1 controls", "a\xc2\x85" "b\xc2\x9b" "c.png", "abc.png"},
        {"a backslash", "..\\..\\win.ini", ".._.._win.ini"},
        {"invalid UTF-8", "bad\xff\xc3.txt", "bad\xef\xbf\xbd\xef\xbf\xbd.txt"},
        {"non-ASCII letters and a no-break space stay", "r\xc3\xa9sum\xc3\xa9\xc2\xa0v2.pdf", "r\xc3\xa9sum\xc3\xa9\xc2\xa0v2.pdf"},
        {"a long name", longName, std::string(255, 'a')},
        {"a long name of two-byte letters", letters, letters.substr(0, 254)},
        {"only controls", "\r\n\t", ""},
    };
    for (const auto& [name, given, sent] : cases) {
        EXPECT_EQ(HTTPClient::partFileName(given), sent) << name;
        // The body carries exactly that name, so the rule has one home.
        const std::string body = text(HTTPClient::multipartBody("B", "file", given, "text/plain", Bytes{'x'}));
        // The closing quote and line break are part of the search, so a name that is longer than
        // expected doesn't match.
        EXPECT_NE(body.find("; filename=\"" + sent + "\"\r\n"), std::string::npos) << name;
    }
}

TEST(HTTPClient, APartsContentTypeCannotAddHeaderLines)
{
    // A MIME type goes into a header line of the body: line breaks are removed, and what is not
    // "type/subtype" in token characters is sent as application/octet-stream.
    const std::pair<std::string, std::string> cases[] = {
        {"image/png", "image/png"},
        {"application/vnd.ms-excel", "application/vnd.ms-excel"},
        {"text/plain\r\n", "text/plain"},
        {"image/\r\npng", "image/png"},
        {"image/png\r\nX-Injected: 1", "application/octet-stream"},
        // Joined into one line, a delimiter is no delimiter (they begin lines).
        {"image/png\r\n\r\n--kovra-B--", "image/png--kovra-B--"},
        {"text/plain; charset=utf-8", "application/octet-stream"},
        {"", "application/octet-stream"},
        {"png", "application/octet-stream"},
        {"/png", "application/octet-stream"},
        {"image/", "application/octet-stream"},
        {"image/png/x", "application/octet-stream"},
        {"image /png", "application/octet-stream"},
        {"bild/pn\xc3\xa9", "application/octet-stream"},
    };
    // Line breaks go first and the check sees the joined text. "image/pngX-Injected: 1" then fails
    // on its colon and space, while "image/png--kovra-B--" passes, as hyphens are token
    // characters. Parameters such as a charset are refused with the rest.
    for (const auto& [given, sent] : cases) EXPECT_EQ(HTTPClient::partContentType(given), sent) << given;
    Bytes body = HTTPClient::multipartBody("kovra-B", "file", "a.png", "image/png\r\nX-Injected: 1", Bytes{'x'});
    EXPECT_EQ(text(body), "--kovra-B\r\nContent-Disposition: form-data; name=\"file\"; filename=\"a.png\"\r\n"
                          "Content-Type: application/octet-stream\r\n\r\nx\r\n--kovra-B--\r\n");
}

TEST(HTTPClient, UploadSendsOnePartAndReturnsAnyStatus)
{
    FakeServer server;
    server.reply("POST", "/api/tickets/7/attachments", 413, R"({"message":"too large"})");
    // The default text/plain must give way to the multipart type, since the server needs the
    // boundary it names to find the part. The other default, X-T, still goes out.
    HTTPClient client(server.url("/api/"), std::make_shared<URLSession>(), {{"Content-Type", "text/plain"}, {"X-T", "1"}});
    auto [status, body] = client.upload("tickets/7/attachments", "file", "shot.png", "image/png", Bytes{1, 2, 3});
    EXPECT_EQ(status, 413);
    EXPECT_EQ(text(body), R"({"message":"too large"})");

    auto logged = server.last();
    std::string contentType = logged.header("Content-Type");
    // rfind with position 0 can only match at the start, so this tests for a prefix.
    ASSERT_EQ(contentType.rfind("multipart/form-data; boundary=kovra-", 0), 0u) << contentType;
    std::string boundary = contentType.substr(std::string("multipart/form-data; boundary=").size());
    // Six characters for "kovra-" and 36 after it. The next check starts at 6 because the letters
    // of that prefix aren't in its set.
    ASSERT_EQ(boundary.size(), 6u + 36u);
    EXPECT_EQ(boundary.find_first_not_of("0123456789ABCDEF-", 6), std::string::npos);
    EXPECT_EQ(logged.header("X-T"), "1");
    // The bytes of the body are those of multipartBody (tested above); here the server parses them.
    ASSERT_EQ(logged.files.size(), 1u);
    EXPECT_EQ(logged.files[0].name, "file");
    EXPECT_EQ(logged.files[0].filename, "shot.png");
    EXPECT_EQ(logged.files[0].content_type, "image/png");
    EXPECT_EQ(logged.files[0].content, std::string("\x01\x02\x03"));
}

TEST(HTTPClient, TransportFailuresPassThroughUnchanged)
{
    // Relies on nothing listening on this local port, so that the connection is refused. The error
    // must keep its type, because callers tell a failed transport from an HTTP status by it.
    HTTPClient client = clientOn("http://127.0.0.1:9");
    EXPECT_THROW(client.send(Method::get, "/x"), TransportError);
}
