// Icons from data: URIs, app images and web addresses, and QR codes read back by a real decoder.
#include <gtest/gtest.h>

#include <QBuffer>
#include <QProcess>
#include <QSignalSpy>
#include <QStandardPaths>
#include <QTest>

#include "Base/LazyLibrary.hpp"
#include "FakeServer.hpp"
#include "Kit/IconCache.hpp"
#include "Kit/QRCodeView.hpp"
#include "Kit/RemoteIcon.hpp"
#include "Kit/Theme.hpp"
#include "Kit/WebImageLoader.hpp"
#include "QtTestApp.hpp"
#include "TestSupport.hpp"

using namespace kovra;

namespace {

class Icons : public ::testing::Test {
protected:
    void SetUp() override { test::qtApp(); }
};

QByteArray png(QColor colour, QSize size = {8, 8})
{
    QImage image(size, QImage::Format_ARGB32);
    image.fill(colour);
    QByteArray bytes;
    QBuffer buffer(&bytes);
    buffer.open(QIODevice::WriteOnly);
    image.save(&buffer, "PNG");
    return bytes;
}

// A fixed answer after which the server closes the connection, so that stopping the server does
// not wait for the shared session's idle connection.
void serve(test::FakeServer& server, const std::string& path, int status, const std::string& body,
           const std::string& type)
{
    server.on("GET", path, [=](const httplib::Request&, httplib::Response& response) {
        response.status = status;
        response.set_header("Connection", "close");
        response.set_content(body, type);
    });
}

QString dataURI(const QByteArray& bytes)
{
    return QStringLiteral("data:image/png;base64,") + QString::fromLatin1(bytes.toBase64());
}

// One ask of the shared loader: what it answered, and whether the answer came within the call.
struct Answer {
    QImage image;
    bool answered = false;
    bool atOnce = false;
};

// Asks the shared loader for `url` and waits (on the event loop, bounded) for its answer.
Answer loadAndWait(const QString& url)
{
    QObject receiver;
    Answer answer;
    bool inCall = true;
    WebImageLoader::shared().load(url, &receiver, [&](const QImage& image) {
        answer = {image, true, inCall};
    });
    inCall = false;
    if (!answer.answered) {
        EXPECT_TRUE(QTest::qWaitFor([&] { return answer.answered; }, 30'000)) << qPrintable(url);
    }
    return answer;
}

int requestsFor(const test::FakeServer& server, const std::string& path)
{
    int count = 0;
    for (const auto& request : server.requests()) count += request.path == path;
    return count;
}

// Waits (on the event loop, bounded) until the icon's content changes once more.
bool waitForContent(RemoteIcon& icon)
{
    QSignalSpy spy(&icon, &RemoteIcon::contentChanged);
    return spy.wait(30'000);
}

} // namespace

TEST_F(Icons, DataURIsDecodeOnceAndFailuresAreNotCached)
{
    auto source = dataURI(png(Qt::red));
    auto first = IconCache::image(source);
    ASSERT_FALSE(first.isNull());
    EXPECT_EQ(first.pixelColor(0, 0), QColor(Qt::red));
    EXPECT_EQ(IconCache::image(source).cacheKey(), first.cacheKey());

    // An SVG in percent-encoded text.
    auto svg = QStringLiteral("data:image/svg+xml,%3Csvg xmlns='http://www.w3.org/2000/svg' width='10' "
                              "height='10'%3E%3Crect width='10' height='10' fill='%2300ff00'/%3E%3C/svg%3E");
    auto drawn = IconCache::image(svg);
    ASSERT_FALSE(drawn.isNull());
    EXPECT_EQ(drawn.pixelColor(drawn.width() / 2, drawn.height() / 2).green(), 255);

    const char* failures[] = {
        "data:image/png;base64",                 // no comma
        "data:image/png;base64,@@@@",            // not Base64
        "data:image/png;base64,iVBORw0KGgo",     // not padded
        "data:image/svg+xml,%ZZ",                // malformed escape
        "data:image/png;base64,aGVsbG8gd29ybGQ=", // Base64, but not an image
        "data:,plain text",
    };
    for (const char* failure : failures) EXPECT_TRUE(IconCache::image(failure).isNull()) << failure;

    // A data: URI beyond the size bound is refused without decoding.
    QString huge = QStringLiteral("data:image/png;base64,") + QString(IconCache::maximumDataURIBytes, QLatin1Char('A'));
    EXPECT_TRUE(IconCache::image(huge).isNull());
}

TEST_F(Icons, AppImageNamesAndTheirSourcePathGiveTheSameImage)
{
    auto bare = IconCache::image("ethereum.svg");
    ASSERT_FALSE(bare.isNull());
    EXPECT_EQ(IconCache::image("/src/assets/images/ethereum.svg").cacheKey(), bare.cacheKey());
    EXPECT_TRUE(IconCache::image("images/ethereum.svg").isNull());
    EXPECT_TRUE(IconCache::image("missing.png").isNull());
}

TEST_F(Icons, RemoteIconShowsAnImageOrItsFallback)
{
    RemoteIcon icon(36);
    EXPECT_EQ(icon.size(), QSize(36, 36));
    icon.setSource(std::nullopt);
    EXPECT_FALSE(icon.showsImage());
    icon.setSource(QStringLiteral("solana.png"));
    EXPECT_TRUE(icon.showsImage());
    icon.setSource(QStringLiteral("data:image/png;base64"));
    EXPECT_FALSE(icon.showsImage());
    icon.setSource(QStringLiteral("assets/solana.png"));
    EXPECT_FALSE(icon.showsImage());
}

TEST_F(Icons, WebIconsLoadOverHttpOnly)
{
    test::FakeServer server;
    auto image = png(Qt::blue, {16, 16});
    serve(server, "/logo.png", 200, image.toStdString(), "image/png");
    serve(server, "/missing.png", 404, "", "text/plain");
    serve(server, "/text", 200, "hello", "text/plain");
    WebImageLoader::shared().clearCache();

    RemoteIcon icon(36);
    icon.setSource(QString::fromStdString(server.url("/logo.png")));
    EXPECT_FALSE(icon.showsImage()); // never loaded on the calling thread
    ASSERT_TRUE(waitForContent(icon));
    ASSERT_TRUE(icon.showsImage());
    EXPECT_EQ(icon.image().pixelColor(0, 0), QColor(Qt::blue));

    for (const char* path : {"/missing.png", "/text"}) {
        RemoteIcon failing(36);
        failing.setSource(QString::fromStdString(server.url(path)));
        ASSERT_TRUE(waitForContent(failing)) << path;
        EXPECT_FALSE(failing.showsImage()) << path;
    }

    // Other schemes are never fetched, and the prefix test is case-sensitive.
    auto before = server.requests().size();
    auto port = QString::number(server.port());
    const QString refused[] = {
        "HTTP://127.0.0.1:" + port + "/logo.png",
        "ftp://127.0.0.1:" + port + "/logo.png",
        "file:///etc/hostname",
        "httpx://127.0.0.1:" + port + "/logo.png",
        "http:/logo.png",
        "javascript:alert(1)",
    };
    for (const auto& source : refused) {
        RemoteIcon other(36);
        other.setSource(source);
        EXPECT_FALSE(other.showsImage()) << qPrintable(source);
        EXPECT_FALSE(WebImageLoader::isLoadable(source) && source.startsWith("http")) << qPrintable(source);
    }
    QCoreApplication::processEvents();
    EXPECT_EQ(server.requests().size(), before);
}

// Icon addresses come from servers: plain http only to this machine, as announcement pictures.
TEST_F(Icons, WebIconsTakeHttpsOrLoopbackHttpOnly)
{
    struct Case {
        QString source;
        bool loadable;
    };
    const Case cases[] = {
        {"https://icons.example.org/logo.png", true},
        {"http://127.0.0.1:8080/logo.png", true},
        {"http://localhost:8080/logo.png", true},
        {"http://[::1]:8080/logo.png", true},
        {"http://icons.example.org/logo.png", false},
        {"http://192.0.2.1/logo.png", false},
        {"http://127.0.0.1.example.org/logo.png", false},
        {"http://127.0.0.1@icons.example.org/logo.png", false},
    };
    for (const Case& c : cases) EXPECT_EQ(WebImageLoader::isLoadable(c.source), c.loadable) << qPrintable(c.source);

    // A refused address shows the fallback at once: nothing was asked for.
    RemoteIcon icon(36);
    icon.setSource(QStringLiteral("http://icons.example.org/logo.png"));
    EXPECT_FALSE(icon.showsImage());
    Answer answer = loadAndWait(QStringLiteral("http://icons.example.org/logo.png"));
    EXPECT_TRUE(answer.atOnce);
    EXPECT_TRUE(answer.image.isNull());
}

TEST_F(Icons, OversizedWebIconsAreRefused)
{
    test::FakeServer server;
    std::string big(WebImageLoader::maximumBytes + 1, 'x');
    serve(server, "/big.png", 200, big, "image/png");
    RemoteIcon icon(36);
    icon.setSource(QString::fromStdString(server.url("/big.png")));
    ASSERT_TRUE(waitForContent(icon));
    EXPECT_FALSE(icon.showsImage());
}

// A decoded download is kept and handed back at once the next time, drawn at most 256 pixels a
// side; a failed one is not kept, so the next ask downloads it again.
TEST_F(Icons, TheLoaderKeepsWhatItDecodedAndAsksAgainForWhatFailed)
{
    test::FakeServer server;
    serve(server, "/blue.png", 200, png(Qt::blue, {16, 16}).toStdString(), "image/png");
    serve(server, "/wide.png", 200, png(Qt::red, {600, 300}).toStdString(), "image/png");
    serve(server, "/missing.png", 404, png(Qt::blue).toStdString(), "image/png");
    serve(server, "/text", 200, "hello", "text/plain");
    serve(server, "/big.png", 200, std::string(WebImageLoader::maximumBytes + 1, 'x'), "image/png");
    WebImageLoader::shared().clearCache();

    struct Case {
        const char* path;
        QSize size; // 0 by 0 when nothing is shown (a null image)
        QColor colour;
    };
    const Case cases[] = {
        {"/blue.png", {16, 16}, Qt::blue},
        {"/wide.png", {256, 128}, Qt::red},
        {"/missing.png", {0, 0}, {}},
        {"/text", {0, 0}, {}},
        {"/big.png", {0, 0}, {}},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.path);
        const bool kept = !c.size.isEmpty();
        auto url = QString::fromStdString(server.url(c.path));
        const Answer first = loadAndWait(url);
        ASSERT_TRUE(first.answered);
        EXPECT_FALSE(first.atOnce); // never fetched on the calling thread
        EXPECT_EQ(first.image.size(), c.size);
        if (kept) {
            EXPECT_EQ(first.image.pixelColor(0, 0), c.colour);
        }

        const Answer second = loadAndWait(url);
        ASSERT_TRUE(second.answered);
        EXPECT_EQ(second.atOnce, kept);
        EXPECT_EQ(second.image.size(), c.size);
        if (kept) {
            EXPECT_EQ(second.image.cacheKey(), first.image.cacheKey());
        }
        EXPECT_EQ(requestsFor(server, c.path), kept ? 1 : 2);
    }
}

// Asks for an address already being fetched share its download; a receiver gone by the answer is
// not called.
TEST_F(Icons, AsksForOneAddressShareOneDownload)
{
    test::FakeServer server;
    serve(server, "/shared.png", 200, png(Qt::green).toStdString(), "image/png");
    WebImageLoader::shared().clearCache();
    auto url = QString::fromStdString(server.url("/shared.png"));
    int goneAnswers = 0;
    QList<QImage> answers;
    auto gone = std::make_unique<QObject>();
    QObject first, second;
    WebImageLoader::shared().load(url, &first, [&](const QImage& image) { answers.append(image); });
    WebImageLoader::shared().load(url, gone.get(), [&](const QImage&) { ++goneAnswers; });
    WebImageLoader::shared().load(url, &second, [&](const QImage& image) { answers.append(image); });
    gone.reset();
    ASSERT_TRUE(QTest::qWaitFor([&] { return answers.size() == 2; }, 30'000));
    EXPECT_EQ(answers[0].cacheKey(), answers[1].cacheKey());
    EXPECT_EQ(answers[0].pixelColor(0, 0), QColor(Qt::green));
    EXPECT_EQ(goneAnswers, 0);
    EXPECT_EQ(requestsFor(server, "/shared.png"), 1);
}

// Past its bound the loader lets the least recently used image go, not the first one it kept.
TEST_F(Icons, TheLoaderKeepsItsBoundLettingTheLeastRecentlyUsedGo)
{
    test::FakeServer server;
    const std::string served = png(Qt::blue).toStdString();
    server.fallback([served](const httplib::Request&, httplib::Response& response) {
        response.status = 200;
        response.set_header("Connection", "close");
        response.set_content(served, "image/png");
    });
    auto url = [&server](int icon) {
        return QString::fromStdString(server.url("/icon/" + std::to_string(icon) + ".png"));
    };
    constexpr int bound = WebImageLoader::maximumCached;
    WebImageLoader::shared().clearCache();

    QObject receiver;
    int loaded = 0;
    for (int icon = 0; icon < bound; ++icon)
        WebImageLoader::shared().load(url(icon), &receiver, [&loaded](const QImage& image) { loaded += !image.isNull(); });
    ASSERT_TRUE(QTest::qWaitFor([&] { return loaded == bound; }, 60'000));
    // Used in order, and 0 once more: 1 is now the least recently used.
    for (int icon = 0; icon < bound; ++icon) ASSERT_TRUE(loadAndWait(url(icon)).atOnce) << icon;
    ASSERT_TRUE(loadAndWait(url(0)).atOnce);

    EXPECT_FALSE(loadAndWait(url(bound)).atOnce);
    EXPECT_TRUE(loadAndWait(url(0)).atOnce);
    EXPECT_TRUE(loadAndWait(url(2)).atOnce);
    EXPECT_TRUE(loadAndWait(url(bound)).atOnce);
    const Answer again = loadAndWait(url(1));
    EXPECT_FALSE(again.atOnce);
    EXPECT_FALSE(again.image.isNull());
    EXPECT_EQ(requestsFor(server, "/icon/0.png"), 1);
    EXPECT_EQ(requestsFor(server, "/icon/1.png"), 2);
    EXPECT_EQ(server.requests().size(), std::size_t(bound) + 2);
}

TEST_F(Icons, AnIconGoneBeforeItsDownloadIsLeftAlone)
{
    test::FakeServer server;
    serve(server, "/late.png", 200, png(Qt::green).toStdString(), "image/png");
    WebImageLoader::shared().clearCache();
    auto url = QString::fromStdString(server.url("/late.png"));
    {
        RemoteIcon gone(36);
        gone.setSource(url);
    }
    RemoteIcon later(36);
    later.setSource(url);
    if (!later.showsImage()) {
        ASSERT_TRUE(waitForContent(later));
    }
    EXPECT_TRUE(later.showsImage());
}

TEST_F(Icons, QRCodeReadsBackAsTheSameText)
{
    auto zbarimg = QStandardPaths::findExecutable("zbarimg");
    ASSERT_FALSE(zbarimg.isEmpty()) << "zbarimg (zbar-tools) is needed: run scripts/setup";
    const QString values[] = {
        "0x52908400098527886E0F7030069857D2E4169EE7",
        "ulvar:4Nd1mVZ8mQzQdGwq7yYFfWvK1p4Yy2uX?amount=1.5",
        QString::fromUtf8("K\u00F6vra \u2014 \u00FCber"),
    };
    test::TempDir dir;
    for (const auto& value : values) {
        auto image = QRCodeView::make(value);
        ASSERT_FALSE(image.isNull());
        EXPECT_EQ(image.width() % 10, 0);
        EXPECT_EQ(image.pixelColor(0, 0), Theme::textPrimary()); // the light margin
        EXPECT_EQ(image.pixelColor(10, 10), Theme::background()); // the finder pattern's corner
        auto path = QString::fromStdString((dir.path() / "qr.png").string());
        ASSERT_TRUE(image.save(path));
        QProcess zbar;
        zbar.start(zbarimg, {"--raw", "-q", "-Sbinary", path});
        ASSERT_TRUE(zbar.waitForFinished(20000));
        auto decoded = zbar.readAllStandardOutput();
        if (decoded.endsWith('\n')) decoded.chop(1);
        EXPECT_EQ(QString::fromUtf8(decoded), value);
    }
    // Too long for any QR code: no image.
    EXPECT_TRUE(QRCodeView::make(QString(8000, QLatin1Char('x'))).isNull());
}

// Without libqrencode the square says so in the code's own colours, instead of staying empty.
TEST_F(Icons, QRCodeSaysWhenItsLibraryCannotBeOpened)
{
    const LazyLibrary missing("libkovra-no-such-qrencode.so.4");
    const QString address = QStringLiteral("0x52908400098527886E0F7030069857D2E4169EE7");
    EXPECT_TRUE(QRCodeView::make(address, missing).isNull());

    QRCodeView unavailable(address, 160, missing);
    QRCodeView drawn(address, 160);
    EXPECT_TRUE(unavailable.isUnavailable());
    EXPECT_FALSE(drawn.isUnavailable());
    // A text too long for any code is no missing library.
    QRCodeView tooLong(QString(8000, QLatin1Char('x')), 160);
    EXPECT_FALSE(tooLong.isUnavailable());

    // The words are there: a light square, as a code's, with a few dark strokes of text.
    const QImage image = unavailable.grab().toImage();
    int dark = 0;
    int light = 0;
    for (int y = 0; y < image.height(); ++y)
        for (int x = 0; x < image.width(); ++x) {
            const int gray = qGray(image.pixel(x, y));
            dark += gray < 96;
            light += gray > 200;
        }
    EXPECT_EQ(image.pixelColor(image.width() / 2, Theme::ipx(10)), Theme::textPrimary());
    EXPECT_GT(light, image.width() * image.height() * 3 / 4);
    EXPECT_GT(dark, 50);

    // Once the value changes, the view still says so.
    unavailable.setValue(QStringLiteral("another"));
    EXPECT_TRUE(unavailable.isUnavailable());
}
