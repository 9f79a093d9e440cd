#pragma once
// Downloads of icons given as web addresses, on worker threads (never on the UI thread). Only
// https is fetched, and http to this machine (WebAddress::isHTTPSOrLoopback); answers and image
// sizes are bounded. Results are handed back on the
// main thread to receivers that still exist, and the decoded images kept in the bounded picture
// store (the least recently used go first; a failure is not kept).
#include <functional>

#include <QHash>
#include <QImage>
#include <QList>
#include <QObject>
#include <QPointer>
#include <QString>
#include <QThreadPool>

#include "Kit/PicturesAhead.hpp"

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

    // Whether the text is a web address this loader fetches: https with a host, or http to a
    // loopback host.
    static bool isLoadable(const QString& source);

    // Calls done on the main thread with the image (at most 256 pixels a side), or a null image
    // when loading failed, unless the receiver is gone by then. A kept image is handed back at
    // once; asks for an address already being fetched share its one download. Called on the main
    // thread.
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
    // Touched on the main thread only: downloads are decoded on pool_, never by the store's paint
    // workers (a slow server would hold up the paints), and handed to it once done.
    PicturesAhead<QString> kept_{maximumCached};
};

} // namespace kovra
