#pragma once
// A row of segments of which one is chosen (the tabs of a page): a framed box of equal-width
// segments, the chosen one filled, or a faint capsule of capsule segments as wide as their titles.
// Clicking a segment chooses it and emits currentChanged().
#include <QAbstractButton>
#include <QStringList>
#include <QWidget>

namespace kovra {

class SegmentedPicker : public QWidget {
    Q_OBJECT
public:
    enum class Style { framed, capsule };
    explicit SegmentedPicker(const QStringList& titles, QWidget* parent = nullptr);
    SegmentedPicker(const QStringList& titles, Style style, QWidget* parent = nullptr);

    Style style() const { return style_; }
    // The chosen segment; -1 when none is.
    int current() const { return current_; }
    // Chooses the segment without emitting currentChanged() (the model's value shown again); an
    // index outside the segments leaves none chosen.
    void setCurrent(int index);
    QAbstractButton* segment(int index) const;
    int count() const { return static_cast<int>(segments_.size()); }

signals:
    void currentChanged(int index);

protected:
    void paintEvent(QPaintEvent*) override;

private:
    Style style_;
    std::vector<QAbstractButton*> segments_;
    int current_ = 0;
};

} // namespace kovra
