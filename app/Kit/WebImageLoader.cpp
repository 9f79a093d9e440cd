#include "Kit/WebImageLoader.hpp"

#include <QBuffer>
#include <QCoreApplication>
#include <QImageReader>
#include <QUrl>

#include "Network/URLSession.hpp"
#include "Network/WebAddress.hpp"

namespace kovra {

namespace {

QImage fetch(const QString& url)
{
    try {
        HTTPRequest request;
        request.url = url.toStdString();
        request.headers = {{"Accept", "image/*"}};
        request.timeout = std::chrono::milliseconds(20'000);
        request.maximumResponseBytes = WebImageLoader::maximumBytes;
        auto response = URLSession::shared()->perform(request);
        if (response.head.status < 200 || response.head.status > 299) return {};
        QImage image = WebImageLoader::decode(
            QByteArray(reinterpret_cast<const char*>(response.body.data()), static_cast<qsizetype>(response.body.size())));
        // Icons are drawn at most a few dozen points wide.
        if (image.width() > 256 || image.height() > 256)
            image = image.scaled(256, 256, Qt::KeepAspectRatio, Qt::SmoothTransformation);
        return image;
    } catch (...) {
        // A failed download shows the fallback; there is nobody to tell.
        return {};
    }
}

} // namespace

QImage WebImageLoader::decode(const QByteArray& bytes)
{
    QBuffer buffer;
    buffer.setData(bytes);
    buffer.open(QIODevice::ReadOnly);
    QImageReader reader(&buffer);
    reader.setDecideFormatFromContent(true);
    auto size = reader.size();
    if (size.isValid() && (size.width() > 4096 || size.height() > 4096)) return {};
    if (reader.format() == "svg" || reader.format() == "svgz") {
        // Drawn with its shorter side at 256 and its own proportions (a wide picture stays wide),
        // the longer side at most 1024.
        const QSize natural = size.isValid() && !size.isEmpty() ? size : QSize(256, 256);
        QSize target = natural.scaled(256, 256, Qt::KeepAspectRatioByExpanding);
        if (target.width() > 1024 || target.height() > 1024) target = natural.scaled(1024, 1024, Qt::KeepAspectRatio);
        reader.setScaledSize(target);
    }
    return reader.read();
}

WebImageLoader::WebImageLoader()
{
    pool_.setMaxThreadCount(4);
}

WebImageLoader& WebImageLoader::shared()
{
    // Never destroyed: downloads still running at exit must not hold the process open.
    static auto* loader = new WebImageLoader;
    return *loader;
}

bool WebImageLoader::isLoadable(const QString& source)
{
    // Addresses come from servers: plain http would let anyone on the way swap the picture.
    QUrl url(source, QUrl::StrictMode);
    return url.isValid() && !url.host().isEmpty() && WebAddress::isHTTPSOrLoopback(source.toStdString());
}

void WebImageLoader::load(const QString& url, QObject* receiver, std::function<void(const QImage&)> done)
{
    if (!isLoadable(url)) {
        done(QImage());
        return;
    }
    if (QImage kept = kept_.take(url); !kept.isNull()) {
        done(kept);
        return;
    }
    bool started = waiting_.contains(url);
    waiting_[url].append({receiver, std::move(done)});
    if (started) return;
    pool_.start([this, url] {
        QImage image = fetch(url);
        QMetaObject::invokeMethod(this, [this, url, image] { finished(url, image); }, Qt::QueuedConnection);
    });
}

void WebImageLoader::finished(const QString& url, const QImage& image)
{
    // Already decoded on the pool: the store only keeps it, and a null image (a failure) not at all.
    kept_.picture(url, [&image](const QString&) { return image; });
    auto waiters = waiting_.take(url);
    for (const auto& waiter : waiters)
        if (waiter.receiver) waiter.done(image);
}

void WebImageLoader::clearCache()
{
    kept_.clear();
}

} // namespace kovra
