#pragma once
// A bounded store of pictures (drawn shapes, symbols, decoded images) by the key that decides their
// pixels, shared by the paints and the paint workers that draw pictures ahead of them. A picture is
// drawn once for its key: a paint takes it when it is ready and waits for it while it is being
// drawn (that thread is further along than a paint starting afresh); when it is only asked for, the
// paint draws it itself and the worker's turn is skipped. The key holds everything the pixels
// depend on (size, pixel ratio, zoom, colour…), so a picture for another look is never served.
#include <cstddef>
#include <functional>
#include <memory>
#include <utility>

#include <QHash>
#include <QImage>
#include <QMutex>
#include <QWaitCondition>

#include "Kit/PaintWorkers.hpp"

namespace kovra {

// Key needs operator== and a qHash(const Key&, size_t) found beside it.
template <typename Key>
class PicturesAhead {
public:
    using Draw = std::function<QImage(const Key&)>;

    // Keeps at most `kept` pictures; the least recently used go first (one being drawn once done).
    explicit PicturesAhead(qsizetype kept) : state_(std::make_shared<State>(kept)) {}

    // Has a paint worker draw the picture for `key` with `draw(key)`, unless it is kept, asked for
    // or being drawn already. A null picture (a file that could not be read) is not kept.
    void prepare(const Key& key, Draw draw)
    {
        std::shared_ptr<Slot> slot;
        {
            QMutexLocker lock(&state_->mutex);
            if (auto found = state_->held.value(key)) {
                state_->use(found);
                return;
            }
            slot = state_->add(key, Stage::asked);
        }
        paintWorkers().start([state = state_, key, slot, draw = std::move(draw)] {
            {
                QMutexLocker lock(&state->mutex);
                // Let go meanwhile, or drawn by a paint that came first.
                if (slot->stage != Stage::asked || state->held.value(key) != slot) return;
                slot->stage = Stage::drawing;
                ++state->drawings;
            }
            QImage picture;
            try {
                picture = draw(key);
            } catch (...) {
                // Out of memory: nothing is kept, and a paint waiting for it draws without it.
            }
            QMutexLocker lock(&state->mutex);
            state->finish(key, slot, std::move(picture));
        });
    }

    // The picture for `key`: kept, waited for while being drawn, or else drawn here with
    // `draw(key)` and kept (a worker that was to draw it skips it).
    template <typename DrawHere>
    QImage picture(const Key& key, DrawHere&& draw)
    {
        QMutexLocker lock(&state_->mutex);
        std::shared_ptr<Slot> slot = state_->held.value(key);
        if (slot && slot->stage != Stage::asked) return state_->await(slot);
        if (slot) {
            slot->stage = Stage::drawing;
            state_->use(slot);
        } else {
            slot = state_->add(key, Stage::drawing);
        }
        ++state_->drawings;
        lock.unlock();
        QImage picture;
        try {
            picture = std::forward<DrawHere>(draw)(key);
        } catch (...) {
            // Nothing is kept, and no paint waits for it for ever.
            lock.relock();
            state_->finish(key, slot, QImage());
            throw;
        }
        lock.relock();
        state_->finish(key, slot, picture);
        return picture;
    }

    // The picture for `key` when it is kept, or waited for while being drawn; otherwise a null
    // image, and the caller draws in place of it (an ask still waiting for a worker is dropped).
    QImage take(const Key& key)
    {
        QMutexLocker lock(&state_->mutex);
        std::shared_ptr<Slot> slot = state_->held.value(key);
        if (!slot) return {};
        if (slot->stage == Stage::asked) {
            state_->held.remove(key);
            return {};
        }
        return state_->await(slot);
    }

    // Whether the picture for `key` is ready.
    bool holds(const Key& key) const
    {
        QMutexLocker lock(&state_->mutex);
        auto slot = state_->held.value(key);
        return slot && slot->stage == Stage::ready;
    }

    // Lets every picture go, and every ask; a picture being drawn is dropped once it is done.
    void clear()
    {
        QMutexLocker lock(&state_->mutex);
        state_->held.clear();
    }

    // How many pictures were drawn for this store, ahead or in place.
    int drawings() const
    {
        QMutexLocker lock(&state_->mutex);
        return state_->drawings;
    }

private:
    enum class Stage { asked, drawing, ready };

    struct Slot {
        Stage stage;
        quint64 used;
        bool dropped = false; // past the bound while being drawn: let go once done
        QImage picture;
    };

    // Shared with the workers drawing pictures, which may outlive the store's owner. Guarded by
    // its mutex.
    struct State {
        explicit State(qsizetype bound) : kept(bound) {}

        std::shared_ptr<Slot> add(const Key& key, Stage stage)
        {
            auto slot = std::make_shared<Slot>(Slot{stage, ++clock, false, {}});
            held.insert(key, slot);
            trim(slot.get());
            return slot;
        }

        // Over the bound, lets the least recently used pictures and asks go, but not `spared`. One
        // being drawn stays until it is done (a paint asking for it meanwhile waits for it) and
        // no longer counts.
        void trim(const Slot* spared)
        {
            for (;;) {
                qsizetype counted = 0;
                auto oldest = held.end();
                for (auto it = held.begin(); it != held.end(); ++it) {
                    const Slot& slot = **it;
                    if (slot.dropped) continue;
                    ++counted;
                    if (&slot != spared && (oldest == held.end() || slot.used < (*oldest)->used)) oldest = it;
                }
                if (counted <= kept || oldest == held.end()) return;
                if ((*oldest)->stage == Stage::drawing) (*oldest)->dropped = true;
                else held.erase(oldest);
            }
        }

        // Marks the slot as just used: one to be let go once drawn is kept after all.
        void use(const std::shared_ptr<Slot>& slot)
        {
            slot->used = ++clock;
            if (slot->dropped) {
                slot->dropped = false;
                trim(slot.get());
            }
        }

        QImage await(const std::shared_ptr<Slot>& slot)
        {
            use(slot);
            while (slot->stage == Stage::drawing) finished.wait(&mutex);
            return slot->picture;
        }

        void finish(const Key& key, const std::shared_ptr<Slot>& slot, QImage picture)
        {
            slot->picture = std::move(picture);
            slot->stage = Stage::ready;
            if ((slot->picture.isNull() || slot->dropped) && held.value(key) == slot) held.remove(key);
            finished.wakeAll();
        }

        QMutex mutex;
        QWaitCondition finished;
        const qsizetype kept;
        quint64 clock = 0;
        int drawings = 0;
        QHash<Key, std::shared_ptr<Slot>> held;
    };

    std::shared_ptr<State> state_;
};

} // namespace kovra
