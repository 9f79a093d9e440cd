#pragma once
// A borderless button that shows its title with a chevron and opens a list of choices under it
// (the network menu of the wallet home). Choosing an entry emits chosen() with its index. The list
// stays inside the button's window and scrolls when the choices do not fit there.
#include <QAbstractButton>
#include <QPointer>
#include <QRect>
#include <QScrollArea>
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
    // The choices as actions, in order; triggering one chooses it.
    QMenu* menu() const { return menu_; }
    // The open list of choices; none while it is closed.
    QScrollArea* openList() const { return list_; }

    // Where the list goes: under `button` (both in global coordinates) when `wanted` fits there,
    // else on the side with more room, never past `bounds` (the window) less `margin`, and as high
    // as the room allows.
    static QRect listGeometry(const QRect& button, const QSize& wanted, const QRect& bounds, int gap, int margin);

    QSize sizeHint() const override;

signals:
    void chosen(int index);

protected:
    void paintEvent(QPaintEvent*) override;

private:
    void openChoices();

    QMenu* menu_;
    QPointer<QScrollArea> list_;
    QStringList titles_;
    int checked_ = -1;
};

} // namespace kovra
