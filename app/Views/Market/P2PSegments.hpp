#pragma once
// The market pages' tabs: the kit's capsule segments bound to a page's selection. The page owns
// the value; a click writes the segment's value through the binding, and follow() moves the
// highlight to whatever the binding holds now (none when it matches no segment).
#include <array>
#include <functional>
#include <utility>
#include <vector>

#include <QVBoxLayout>

#include "Kit/SegmentedPicker.hpp"
#include "Views/Market/P2PKit.hpp"

namespace kovra {

class P2PSegments : public SegmentedPicker {
    Q_OBJECT
public:
    template <typename T>
    P2PSegments(std::vector<std::pair<T, QString>> items, std::function<T()> read, std::function<void(T)> write,
                QWidget* parent = nullptr)
        : SegmentedPicker(labels(items), Style::capsule, parent)
    {
        follow_ = [this, items, read = std::move(read)] {
            int index = -1;
            const T value = read();
            for (std::size_t i = 0; i < items.size(); ++i)
                if (items[i].first == value) index = static_cast<int>(i);
            setCurrent(index);
        };
        connect(this, &SegmentedPicker::currentChanged, this,
                [items, write = std::move(write)](int index) { write(items.at(static_cast<std::size_t>(index)).first); });
        follow();
    }

    void follow() { follow_(); }

private:
    template <typename T>
    static QStringList labels(const std::vector<std::pair<T, QString>>& items)
    {
        QStringList out;
        for (const auto& item : items) out << item.second;
        return out;
    }

    std::function<void()> follow_;
};

// A card of the tabs bound to a page model's tab (tab() and setTab()) over an empty area that
// the page fills with the chosen tab's state.
struct P2PTabsCard {
    P2PCard* card;
    P2PSegments* segments;
    QWidget* state;
};
template <typename Model, typename Tab, std::size_t N>
P2PTabsCard p2pTabsCard(Model* model, const std::array<Tab, N>& tabs, QString (*label)(Tab), QWidget* parent)
{
    auto* card = new P2PCard(parent);
    std::vector<std::pair<Tab, QString>> items;
    for (Tab tab : tabs) items.emplace_back(tab, label(tab));
    auto* segments = new P2PSegments(items, std::function<Tab()>([model] { return model->tab(); }),
                                     std::function<void(Tab)>([model](Tab tab) { model->setTab(tab); }), card);
    card->stack()->addWidget(segments, 0, Qt::AlignLeft);
    auto* state = new QWidget(card);
    (new QVBoxLayout(state))->setContentsMargins(0, 0, 0, 0);
    card->stack()->addWidget(state);
    return {card, segments, state};
}

} // namespace kovra
