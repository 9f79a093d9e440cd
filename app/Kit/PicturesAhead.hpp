#pragma once
// The last few pictures of one kind (shadows, symbols) that were drawn, newest first, and those
// being drawn ahead on a paint worker; shared by the paints and the workers.
#include <algorithm>
#include <cstddef>
#include <deque>
#include <optional>
#include <utility>
#include <vector>

#include <QImage>
#include <QMutex>

#include "Kit/PaintWorkers.hpp"

namespace kovra {

template <typename Key, std::size_t Kept>
class PicturesAhead {
public:
    std::optional<QImage> find(const Key& key)
    {
        QMutexLocker lock(&mutex_);
        auto it = std::find_if(recent_.begin(), recent_.end(), [&](const auto& entry) { return entry.first == key; });
        if (it == recent_.end()) return std::nullopt;
        return it->second;
    }

    void keep(const Key& key, const QImage& picture)
    {
        QMutexLocker lock(&mutex_);
        auto it = std::find_if(recent_.begin(), recent_.end(), [&](const auto& entry) { return entry.first == key; });
        if (it != recent_.end()) recent_.erase(it);
        recent_.emplace_front(key, picture);
        if (recent_.size() > Kept) recent_.pop_back();
    }

    // Draws the picture for `key` on a paint worker with `draw(key)`, unless it is kept or being
    // drawn already. The store must outlive the workers (the stores are never destroyed).
    template <typename Draw>
    void prepare(const Key& key, Draw draw)
    {
        {
            QMutexLocker lock(&mutex_);
            if (std::any_of(recent_.begin(), recent_.end(), [&](const auto& entry) { return entry.first == key; })
                || std::find(preparing_.begin(), preparing_.end(), key) != preparing_.end())
                return;
            preparing_.push_back(key);
        }
        paintWorkers().start([this, key, draw] {
            keep(key, draw(key));
            QMutexLocker lock(&mutex_);
            std::erase(preparing_, key);
        });
    }

private:
    QMutex mutex_;
    std::deque<std::pair<Key, QImage>> recent_;
    std::vector<Key> preparing_;
};

} // namespace kovra
