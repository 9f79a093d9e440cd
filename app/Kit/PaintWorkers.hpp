#pragma once
// The workers that draw and decode pictures ahead of a paint (a card, a shadow, the logo, the
// unlock screen's backdrop), so that the paint finds them ready.
#include <functional>
#include <memory>

#include <QImage>
#include <QMutex>
#include <QThreadPool>
#include <QWaitCondition>

class QPainter;
class QWidget;

namespace kovra {

// Threads of their own: Qt's raster engine splits large fills over the global pool and waits for
// the pieces, so pictures queued there would hold up the very paints they are meant to speed up.
QThreadPool& paintWorkers();

// Draws a picture on the calling thread a band of rows at a time. Qt's raster engine hands a fill
// taller than that to the global pool in pieces and waits for them, and while pictures are drawn
// ahead that pool is busy with slower work (the keychain's opening): a worker would wait longer for
// the pieces than it takes to fill them itself.
void drawInBands(QImage& picture, const std::function<void(QPainter&)>& draw);

// Gives a new window its backing store at its present size and has the paint workers bring in the
// store's memory when they have nothing else to draw: the first paint would otherwise take a page
// fault on every page it writes. Only on X11 (and offscreen); elsewhere it does nothing.
void prepareBackingStore(QWidget& window);

// One picture drawn ahead on a paint worker, for the key that decides its pixels (a size, a pixel
// ratio, a shape). A paint takes it when it is ready, and waits for it while a worker is drawing it
// (the worker is further along than a paint starting afresh); otherwise the paint draws its own.
template <typename Key>
class PictureAhead {
public:
    using Draw = std::function<QImage(const Key&)>;

    // Has a worker draw the picture for `key`, unless that is the one wanted already.
    void prepare(const Key& key, Draw draw)
    {
        {
            QMutexLocker lock(&state_->mutex);
            if (state_->wanted == key) return;
            state_->wanted = key;
        }
        paintWorkers().start([state = state_, key, draw = std::move(draw)] {
            {
                QMutexLocker lock(&state->mutex);
                // Wanted no more, or drawn by a paint meanwhile.
                if (!(state->wanted == key) || (state->drawn == key && !state->picture.isNull())) return;
                state->drawing = true;
                state->drawingKey = key;
            }
            QImage picture = draw(key);
            QMutexLocker lock(&state->mutex);
            state->drawing = false;
            if (state->wanted == key) {
                state->picture = std::move(picture);
                state->drawn = key;
            }
            state->done.wakeAll();
        });
    }

    // The picture for `key`, waited for while a worker draws it; a null image when the caller has
    // to draw it. A picture kept for another key is let go.
    QImage take(const Key& key)
    {
        QMutexLocker lock(&state_->mutex);
        if (state_->wanted == key) {
            while (state_->drawing && state_->drawingKey == key) state_->done.wait(&state_->mutex);
            if (state_->drawn == key) return state_->picture;
            return {};
        }
        state_->wanted = state_->drawn = Key();
        state_->picture = QImage();
        return {};
    }

    // Keeps the picture a paint drew for `key` itself.
    void keep(const Key& key, const QImage& picture)
    {
        QMutexLocker lock(&state_->mutex);
        state_->wanted = state_->drawn = key;
        state_->picture = picture;
    }

    // Whether the picture for `key` is ready.
    bool holds(const Key& key) const
    {
        QMutexLocker lock(&state_->mutex);
        return state_->drawn == key && !state_->picture.isNull();
    }

private:
    // Shared with the worker drawing the picture, which may outlive its owner.
    struct State {
        QMutex mutex;
        QWaitCondition done;
        Key wanted{};
        Key drawn{};
        Key drawingKey{};
        bool drawing = false;
        QImage picture;
    };
    std::shared_ptr<State> state_ = std::make_shared<State>();
};

} // namespace kovra
