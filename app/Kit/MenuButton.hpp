#pragma once
// A borderless button that shows its title with a chevron and opens a menu of choices under it
// (the network menu of the wallet home). Choosing an entry emits chosen() with its index.
#include <QAbstractButton>
#include <QStringList>

class QMenu;

namespace kovra {

class MenuButton : public QAbstractButton {
    Q_OBJECT
public:
    explicit MenuButton(const QString& title, QWidget* parent = nullptr);

    void setTitle(const QString& title);
    // The entries, the one at `checked` (if any) marked as the current choice.
    void setChoices(const QStringList& titles, int checked = -1);
    // The menu it opens (its actions in the order of the choices).
    QMenu* menu() const { return menu_; }

    QSize sizeHint() const override;

signals:
    void chosen(int index);

protected:
    void paintEvent(QPaintEvent*) override;

private:
    QMenu* menu_;
    QStringList titles_;
    int checked_ = -1;
};

} // namespace kovra
