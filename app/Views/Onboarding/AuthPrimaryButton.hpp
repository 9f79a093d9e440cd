#pragma once
#include <QAbstractButton>
#include <QColor>
#include <QRectF>

namespace kovra {

// The unlock screen's orange capsule button.
class AuthPrimaryButton : public QAbstractButton {
    Q_OBJECT
public:
    explicit AuthPrimaryButton(QWidget* parent = nullptr);
    // Content: an optional spinner, the title, an optional trailing arrow.
    void setContent(const QString& title, bool spinner, bool arrow);

    struct Look {
        double brightness = 0;
        double shadowOpacity = 0.3;
        double shadowRadius = 10;
        double shadowDown = 4;
        double opacity = 1;
        double lift = 0;
        QColor fill;
        QColor ink; // the label: readable on the fill (4.5:1 or more)
        bool operator==(const Look&) const = default;
    };
    // Disabled (a lockout, a check running): an orange label on a faint orange fill, no shadow.
    static Look look(bool enabled, bool hovering, bool pressed);

    QSize sizeHint() const override;

protected:
    void paintEvent(QPaintEvent*) override;
    void resizeEvent(QResizeEvent*) override;
    void enterEvent(QEnterEvent*) override;
    void leaveEvent(QEvent*) override;

private:
    QRectF capsule(const Look& look) const;

    bool hovering_ = false;
    bool spinner_ = false;
    bool arrow_ = true;
    class SpinnerTurn* spinning_;
};

} // namespace kovra
