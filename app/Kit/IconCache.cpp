/*
 * Turns an icon's source string into an image along one of two paths. A data: URI is split at its
 * first comma and its payload decoded, behind one cache shared by the process; a file name is
 * looked up among the application's assets. A payload that fails to decode gives a null image.
 */
#include "Kit/IconCache.hpp"

#include "Kit/Assets.hpp"
#include "Encoding/PercentEncoding.hpp"
#include "Kit/PicturesAhead.hpp"
#include "Kit/WebImageLoader.hpp"

namespace kovra::IconCache {

namespace {

PicturesAhead<QString>& decoded()
{
    static PicturesAhead<QString> shared(maximumDecoded);
    return shared;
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
        // toLatin1 replaces characters it can't hold, so comparing with the original catches them
        // before the decoder sees a substitute.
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
        if (source.size() > maximumDataURIBytes) return {};
        return decoded().picture(source, [](const QString& uri) {
            auto bytes = payloadBytes(uri);
            return bytes ? WebImageLoader::decode(*bytes) : QImage();
        });
    }
    if (!source.contains(QLatin1Char('/')) || source.startsWith(QLatin1String("/src/assets/images/"))) {
        // Without a slash lastIndexOf gives -1, so mid(0) keeps the whole name.
        auto name = source.mid(source.lastIndexOf(QLatin1Char('/')) + 1);
        return Assets::image(name);
    }
    return {};
}

} // namespace kovra::IconCache
