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
class QPainter;

namespace kovra {

class MenuButton : public QAbstractButton {
    Q_OBJECT
public:
    explicit MenuButton(const QString& title, QWidget* parent = nullptr);

    void setTitle(const QString& title);
    // A second, smaller line under the title (the boxed form only).
    void setSubtitle(const QString& subtitle);
    const QString& subtitle() const { return subtitle_; }
    // The boxed form (a picker inside a form): the full width, padded by 12 on a white 5 % box
    // with corners of 10, the title over the subtitle and the chevron at the far end.
    void setBoxed(bool boxed);
    // The entries, the one at `checked` (if any) marked as the current choice. Entries that are
    // not `enabled` are shown and cannot be chosen (a note such as "nothing to choose").
    void setChoices(const QStringList& titles, int checked = -1, bool enabled = true);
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
    void paintBoxed(QPainter& painter);

    QMenu* menu_;
    QPointer<QScrollArea> list_;
    QStringList titles_;
    int checked_ = -1;
    bool enabled_ = true;
    QString subtitle_;
    bool boxed_ = false;
};

} // namespace kovra
