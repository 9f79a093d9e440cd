#include "Kit/Assets.hpp"

#include <QCoreApplication>
#include <QDir>
#include <QFileInfo>
#include <QImageReader>
#include <QMutex>

#include "Kit/PicturesAhead.hpp"

namespace kovra::Assets {

namespace {

// The images decoded so far (the application's own files, a few dozen) and those being decoded on
// a worker.
PicturesAhead<QString>& images()
{
    static PicturesAhead<QString> shared(64);
    return shared;
}

struct Folder {
    QMutex mutex;
    QString path;
};

Folder& chosenFolder()
{
    static Folder shared;
    return shared;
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
        QMutexLocker lock(&chosenFolder().mutex);
        path = chosenFolder().path;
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

} // namespace

void setFolder(const QString& path)
{
    QMutexLocker lock(&chosenFolder().mutex);
    chosenFolder().path = path;
}

QImage image(const QString& name)
{
    if (!isValidName(name)) return {};
    return images().picture(name, [](const QString& wanted) { return read(wanted, folder()); });
}

void prepare(const QString& name)
{
    if (!isValidName(name)) return;
    images().prepare(name, [dir = folder()](const QString& wanted) { return read(wanted, dir); });
}

} // namespace kovra::Assets
