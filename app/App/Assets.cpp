#include "App/Assets.hpp"

#include <QCoreApplication>
#include <QDir>
#include <QFileInfo>
#include <QHash>
#include <QImageReader>
#include <QMutex>
#include <QSet>

#include "Kit/PaintWorkers.hpp"

namespace kovra::Assets {

namespace {

// Shared with the workers that prepare images; never destroyed, so a worker still decoding
// when the process ends finds it whole.
struct Store {
    QMutex mutex;
    QHash<QString, QImage> images;
    QSet<QString> preparing;
    QString folder;
};

Store& store()
{
    static auto* shared = new Store;
    return *shared;
}

bool isValidName(const QString& name)
{
    return !name.isEmpty() && !name.contains(QLatin1Char('/')) && name != QLatin1String("..");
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

// The folder searched after the built-in images (asked on the caller's thread).
QString folder()
{
    QString path;
    {
        QMutexLocker lock(&store().mutex);
        path = store().folder;
    }
    return path.isEmpty() ? QCoreApplication::applicationDirPath() + QStringLiteral("/images") : path;
}

// Reads the named file from the built-in images or the folder; a null image when none is readable.
QImage read(const QString& name, const QString& folder)
{
    QString path = QStringLiteral(":/images/") + name;
    if (!QFileInfo::exists(path)) {
        path = QDir(folder).filePath(name);
        if (!QFileInfo(path).isFile()) return {};
    }
    return load(path);
}

// Keeps the first decoded copy, so every caller shares one image.
QImage remember(const QString& name, const QImage& image)
{
    auto& shared = store();
    QMutexLocker lock(&shared.mutex);
    if (auto it = shared.images.constFind(name); it != shared.images.constEnd()) return *it;
    if (!image.isNull()) shared.images.insert(name, image);
    return image;
}

} // namespace

void setFolder(const QString& path)
{
    QMutexLocker lock(&store().mutex);
    store().folder = path;
}

QImage image(const QString& name)
{
    if (!isValidName(name)) return {};
    {
        QMutexLocker lock(&store().mutex);
        if (auto it = store().images.constFind(name); it != store().images.constEnd()) return *it;
    }
    return remember(name, read(name, folder()));
}

void prepare(const QString& name)
{
    if (!isValidName(name)) return;
    {
        QMutexLocker lock(&store().mutex);
        if (store().images.contains(name) || store().preparing.contains(name)) return;
        store().preparing.insert(name);
    }
    paintWorkers().start([name, dir = folder()] {
        remember(name, read(name, dir));
        QMutexLocker lock(&store().mutex);
        store().preparing.remove(name);
    });
}

} // namespace kovra::Assets
