#pragma once
// A row of segments of which one is chosen (the tabs of a page): a framed capsule of equal-width
// segments, the chosen one filled. Clicking a segment chooses it and emits currentChanged().
#include <QAbstractButton>
#include <QStringList>
#include <QWidget>

namespace kovra {

class SegmentedPicker : public QWidget {
    Q_OBJECT
public:
    explicit SegmentedPicker(const QStringList& titles, QWidget* parent = nullptr);

    int current() const { return current_; }
    // Chooses the segment without emitting currentChanged() (the model's value shown again).
    void setCurrent(int index);
    QAbstractButton* segment(int index) const;
    int count() const { return static_cast<int>(segments_.size()); }

signals:
    void currentChanged(int index);

protected:
    void paintEvent(QPaintEvent*) override;

private:
    std::vector<QAbstractButton*> segments_;
    int current_ = 0;
};

} // namespace kovra
