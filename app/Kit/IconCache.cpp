#include "Kit/IconCache.hpp"

#include <QHash>
#include <QList>

#include "App/Assets.hpp"
#include "Encoding/PercentEncoding.hpp"
#include "Kit/WebImageLoader.hpp"

namespace kovra::IconCache {

namespace {

struct Decoded {
    QHash<QString, QImage> images;
    QList<QString> order;
};

Decoded& decoded()
{
    static Decoded cache;
    return cache;
}

std::optional<QByteArray> payloadBytes(const QString& source)
{
    auto comma = source.indexOf(QLatin1Char(','));
    if (comma < 0) return std::nullopt;
    auto header = source.left(comma);
    auto payload = source.mid(comma + 1);
    if (header.contains(QLatin1String(";base64"))) {
        // The standard alphabet with its padding; anything else fails.
        auto latin = payload.toLatin1();
        if (latin.size() % 4 != 0 || QString::fromLatin1(latin) != payload) return std::nullopt;
        auto result = QByteArray::fromBase64Encoding(latin, QByteArray::AbortOnBase64DecodingErrors);
        if (!result) return std::nullopt;
        return *result;
    }
    auto text = PercentEncoding::decode(payload.toStdString());
    if (!text) return std::nullopt;
    return QByteArray::fromStdString(*text);
}

} // namespace

QImage image(const QString& source)
{
    if (source.startsWith(QLatin1String("data:"))) {
        auto& cache = decoded();
        auto it = cache.images.find(source);
        if (it != cache.images.end()) return *it;
        if (source.size() > maximumDataURIBytes) return {};
        auto bytes = payloadBytes(source);
        if (!bytes) return {};
        auto result = WebImageLoader::decode(*bytes);
        if (result.isNull()) return {};
        if (cache.order.size() >= maximumDecoded) cache.images.remove(cache.order.takeFirst());
        cache.images.insert(source, result);
        cache.order.append(source);
        return result;
    }
    if (!source.contains(QLatin1Char('/')) || source.startsWith(QLatin1String("/src/assets/images/"))) {
        auto name = source.mid(source.lastIndexOf(QLatin1Char('/')) + 1);
        return Assets::image(name);
    }
    return {};
}

} // namespace kovra::IconCache
