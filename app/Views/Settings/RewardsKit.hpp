#pragma once
// The small pieces the rewards and portal-setting pages draw: the orange symbol tile of a menu
// card, the round status mark (a check or a cross on a faint disc) and the on/off switch.
#include <QAbstractButton>
#include <QColor>
#include <QString>
#include <QWidget>

namespace kovra {

// A symbol at 20 in orange, centred in a 40 x 40 rounded square of orange at 12 %.
class SymbolTile : public QWidget {
    Q_OBJECT
public:
    explicit SymbolTile(const QString& symbol, QWidget* parent = nullptr);

protected:
    void paintEvent(QPaintEvent*) override;

private:
    QString symbol_;
};

// "checkmark" in green or "xmark" in red, bold at 24, on a 52-point disc of the colour at 15 %.
class StatusMark : public QWidget {
    Q_OBJECT
public:
    explicit StatusMark(bool good, QWidget* parent = nullptr);
    bool isGood() const { return good_; }

protected:
    void paintEvent(QPaintEvent*) override;

private:
    bool good_;
};

// An on/off switch that shows the position it is given: a click asks for the other position
// (requested) and moves nothing until setOn() says so.
class SwitchToggle : public QAbstractButton {
    Q_OBJECT
public:
    explicit SwitchToggle(const QString& accessibleName, QWidget* parent = nullptr);
    bool isOn() const { return on_; }
    void setOn(bool on);
    QSize sizeHint() const override;

signals:
    void requested(bool on);

protected:
    void paintEvent(QPaintEvent*) override;

private:
    bool on_ = false;
};

} // namespace kovra
