/*
 * Declares a text-only button that sizes itself to its label and recolours under the pointer.
 */
#pragma once
#include <QAbstractButton>

namespace kovra {

// The unlock screen's small text link.
class AuthLinkButton : public QAbstractButton {
    Q_OBJECT
public:
    explicit AuthLinkButton(const QString& text, QWidget* parent = nullptr);
    QSize sizeHint() const override;

protected:
    void paintEvent(QPaintEvent*) override;
    void enterEvent(QEnterEvent*) override;
    void leaveEvent(QEvent*) override;

private:
    // Written by the enter and leave events, read by the paint.
    bool hovering_ = false;
};

} // namespace kovra
