#pragma once
// The pieces every single-task portal page is built from (welcome, agent name, exit, IL scan,
// withdrawal results): the centred form card, the capital caption, the selectable error line and
// the large button. None keeps state or does work: the caller builds them and sets their texts.
#include <QAbstractButton>
#include <QColor>
#include <QLabel>
#include <QVBoxLayout>
#include <QWidget>

namespace kovra {

class Spinner;
class VantriPage;

// A card of a fixed width: its content stacked 14 points apart at the leading edge, padded 28,
// on white at 2.8 % in a rounded rectangle of radius 20 outlined in white at 10 %.
class VantriFormCard : public QWidget {
    Q_OBJECT
public:
    VantriFormCard(double width, QWidget* parent = nullptr);
    QVBoxLayout* content() const { return content_; }

    // The page of a single-task route: the card in the middle of the portal page, 60 points below
    // its top.
    static VantriPage* page(VantriFormCard* card, bool snapshot, QWidget* parent);

protected:
    void paintEvent(QPaintEvent*) override;

private:
    QVBoxLayout* content_;
};

// A caption in capitals: 11 points semibold, tracked 1.2, in the caller's colour.
class VantriEyebrow : public QLabel {
    Q_OBJECT
public:
    VantriEyebrow(const QString& text, const QColor& color, QWidget* parent = nullptr);
};

// An error sentence in red (248, 113, 113) at 13 points that the user can select and copy.
class VantriErrorText : public QLabel {
    Q_OBJECT
public:
    static const QColor& red();
    explicit VantriErrorText(const QString& text, QWidget* parent = nullptr);
};

// How a large button looks: the orange call to action (primary) or the quiet outlined one.
struct VantriLargeButtonStyle {
    bool primary = true;

    struct Look {
        QColor text;
        QColor border; // transparent: none
        double opacity = 1;
    };
    // Disabled shows at half opacity, pressed at 0.85; a disabled button ignores presses.
    Look look(bool enabled, bool pressed) const;
    static double opacity(bool enabled, bool pressed);
    // The fill in that rectangle: the vertical gradient (255, 138, 61 to 224, 89, 26) when
    // primary, else white at 6 %.
    QBrush fill(const QRectF& rect) const;
};

// A button in that style: the label 14.5 points semibold, padded 20 at the sides, at least 46
// high; while busy a small spinner stands before the label.
class VantriLargeButton : public QAbstractButton {
    Q_OBJECT
public:
    VantriLargeButton(const QString& text, bool primary, QWidget* parent = nullptr);

    const VantriLargeButtonStyle& style() const { return style_; }
    VantriLargeButtonStyle::Look look() const { return style_.look(isEnabled(), isDown()); }
    void setBusy(bool busy);
    bool busy() const { return busy_; }

    QSize sizeHint() const override;
    QSize minimumSizeHint() const override;

protected:
    void paintEvent(QPaintEvent*) override;
    void resizeEvent(QResizeEvent*) override;
    void changeEvent(QEvent* event) override;

private:
    void placeSpinner();

    VantriLargeButtonStyle style_;
    bool busy_ = false;
    Spinner* spinner_ = nullptr;
};

} // namespace kovra
