#pragma once
// The kit's buttons: the full-width primary (orange) and secondary (glass) buttons, the small
// button of lists and toolbars, and the back arrow. The style can change at run time (the
// sidebar's "Add Account" is primary until an account exists).
#include <QAbstractButton>
#include <QColor>

namespace kovra {

class SpinnerTurn;

class Button : public QAbstractButton {
    Q_OBJECT
public:
    enum class Kind { primary, secondary, small };

    struct Look {
        QColor foreground;
        QColor background;
        QColor border; // transparent: no border line
        double opacity = 1.0;
        bool operator==(const Look&) const = default;
    };

    explicit Button(const QString& text, Kind kind = Kind::primary, QWidget* parent = nullptr);

    Kind kind() const { return kind_; }
    void setKind(Kind kind);
    // Flags of the small style.
    void setSmallStyle(bool destructive, bool primary);
    // A symbol drawn before the title ("label with icon").
    void setSymbol(const QString& name);
    // Turns the symbol by that many degrees (a refresh symbol that spins while work runs).
    void setSymbolRotation(double degrees);
    // While busy, a small spinner (Kit/Spinner) in the label's colour stands in the symbol's place.
    void setBusy(bool busy);
    bool busy() const { return busy_; }
    // The spinner's turn while busy (none before the first setBusy).
    const SpinnerTurn* busyTurn() const { return turn_; }

    Look look() const;
    // Every label is readable on its fill (4.5:1 or more): dark ink on the orange and red fills, and
    // a disabled primary button shows its label in orange on a faint orange fill.
    static Look primaryLook(bool enabled, bool pressed);
    static Look secondaryLook(bool enabled, bool pressed);
    static Look smallLook(bool destructive, bool primary, bool pressed);

    QSize sizeHint() const override;
    QSize minimumSizeHint() const override;

protected:
    void paintEvent(QPaintEvent*) override;
    void changeEvent(QEvent* event) override;
    void keyPressEvent(QKeyEvent* event) override;

private:
    QFont labelFont() const;
    // Whether the label has a symbol or a spinner before its title.
    bool leads() const { return busy_ || !symbol_.isEmpty(); }

    Kind kind_;
    bool destructive_ = false;
    bool smallPrimary_ = false;
    QString symbol_;
    double symbolRotation_ = 0;
    bool busy_ = false;
    SpinnerTurn* turn_ = nullptr;
};

// The back arrow of dialogs, page titles and portal pages.
class ArrowBackButton : public QAbstractButton {
    Q_OBJECT
public:
    explicit ArrowBackButton(QWidget* parent = nullptr);
    QSize sizeHint() const override;

protected:
    void paintEvent(QPaintEvent*) override;
};

} // namespace kovra
