#pragma once
// Downloads of icons given as web addresses, on worker threads (never on the UI thread). Only
// http and https are fetched; answers and image sizes are bounded. Results are handed back on the
// main thread to receivers that still exist, and kept in a small memory cache.
#include <functional>

#include <QHash>
#include <QImage>
#include <QList>
#include <QObject>
#include <QPointer>
#include <QString>
#include <QThreadPool>

namespace kovra {

class WebImageLoader : public QObject {
    Q_OBJECT
public:
    static constexpr qsizetype maximumBytes = 2 * 1024 * 1024;
    static constexpr int maximumCached = 256;

    // The process's loader, created on the main thread at first use.
    static WebImageLoader& shared();

    // Decodes image bytes of any format Qt reads; a canvas over 4096 pixels a side is refused
    // (null image) rather than allocated, and vector images are drawn with their shorter side at 256
    // (their longer side at most 1024).
    static QImage decode(const QByteArray& bytes);

    // Whether the text is a web address this loader fetches: http or https with a host.
    static bool isLoadable(const QString& source);

    // Calls done on the main thread with the image, or a null image when loading failed. A
    // cached image is handed back at once.
    void load(const QString& url, QObject* receiver, std::function<void(const QImage&)> done);

    // Forgets cached images (tests).
    void clearCache();

private:
    WebImageLoader();
    void finished(const QString& url, const QImage& image);

    struct Waiter {
        QPointer<QObject> receiver;
        std::function<void(const QImage&)> done;
    };
    QThreadPool pool_;
    QHash<QString, QList<Waiter>> waiting_;
    QHash<QString, QImage> cache_;
    QList<QString> order_;
};

} // namespace kovra
