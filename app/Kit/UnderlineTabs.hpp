#pragma once
// A row of text tabs with a bar under the chosen one (a page's sections, as on the web portal):
// each tab is its title over a 2-point bar in the accent colour when chosen, clear otherwise.
// Clicking a tab chooses it and emits currentChanged().
#include <QAbstractButton>
#include <QColor>
#include <QStringList>
#include <QWidget>

namespace kovra {

class UnderlineTabs : public QWidget {
    Q_OBJECT
public:
    UnderlineTabs(const QStringList& titles, const QColor& accent, QWidget* parent = nullptr);

    int current() const { return current_; }
    // Chooses the tab without emitting currentChanged() (the model's value shown again).
    void setCurrent(int index);
    QAbstractButton* tab(int index) const;
    int count() const { return static_cast<int>(tabs_.size()); }

signals:
    void currentChanged(int index);

private:
    std::vector<QAbstractButton*> tabs_;
    int current_ = 0;
};

} // namespace kovra
