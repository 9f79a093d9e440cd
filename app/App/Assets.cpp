#include "App/Assets.hpp"

#include <QCoreApplication>
#include <QDir>
#include <QFileInfo>
#include <QHash>
#include <QImageReader>

namespace kovra::Assets {

namespace {

QHash<QString, QImage>& cache()
{
    static QHash<QString, QImage> images;
    return images;
}

QString& folder()
{
    static QString path;
    return path;
}

QImage load(const QString& path)
{
    // The name's suffix is tried first: deciding from the content asks every image plugin, and
    // loading them all costs the first screen several milliseconds.
    const QByteArray suffix = QFileInfo(path).suffix().toLower().toLatin1();
    if (!suffix.isEmpty() && suffix != "svg" && suffix != "svgz") {
        QImageReader named(path, suffix);
        named.setAutoDetectImageFormat(false);
        QImage image = named.read();
        if (!image.isNull()) return image;
    }
    QImageReader reader(path);
    reader.setDecideFormatFromContent(true);
    // Vector artwork is rasterised large enough for every size the frame draws it at.
    if (reader.format() == "svg" || reader.format() == "svgz") reader.setScaledSize(QSize(256, 256));
    return reader.read();
}

} // namespace

void setFolder(const QString& path)
{
    folder() = path;
}

QImage image(const QString& name)
{
    if (name.isEmpty() || name.contains(QLatin1Char('/')) || name == QLatin1String("..")) return {};
    if (auto it = cache().find(name); it != cache().end()) return *it;

    QString path = QStringLiteral(":/images/") + name;
    if (!QFileInfo::exists(path)) {
        auto dir = folder().isEmpty() ? QCoreApplication::applicationDirPath() + QStringLiteral("/images") : folder();
        path = QDir(dir).filePath(name);
        if (!QFileInfo(path).isFile()) return {};
    }
    QImage result = load(path);
    if (result.isNull()) return {};
    cache().insert(name, result);
    return result;
}

} // namespace kovra::Assets
