#pragma once
// The unlock screen's own look: the backdrop (dark base, faint grid, two glows) that centres and
// scrolls the content, the card on it, the slowly turning orbit logo, the password field with its
// focus ring and show/hide toggle, the orange capsule button and the small text link.
#include <QAbstractButton>
#include <QElapsedTimer>
#include <QImage>
#include <QTimer>
#include <QColor>
#include <QLineEdit>
#include <QRectF>
#include <QScrollArea>
#include <QVBoxLayout>
#include <QWidget>
#include <chrono>
#include <vector>

#include "Kit/PicturesAhead.hpp"
#include "Views/Onboarding/OnboardingKit.hpp"

class QLabel;
class QPainter;
class QVariantAnimation;

namespace kovra {

class MotionGate;

// Centres its content as the onboarding pages do: a notice that appears or goes (the lockout's)
// leaves the card's top edge where it is. Its picture is drawn ahead on a paint worker as soon as
// the size its viewport is about to have is known, so that the window's first paint only copies it;
// a later size is drawn by the paint that first shows it, and every paint after copies it.
class AuthBackdrop : public CentredPage {
    Q_OBJECT
public:
    explicit AuthBackdrop(QWidget* parent = nullptr);
    // The centred column the screen puts its content into.
    QVBoxLayout* content() const { return content_; }

    struct Grid {
        std::vector<QRectF> horizontal; // filled together, white at 3.5 %
        std::vector<QRectF> vertical;   // filled together, white at 2.5 %
    };
    // A line every 96 points from 0 up to and including the far edge.
    static Grid grid(double width, double height);
    // Draws the backdrop of a viewport of that size (in points) at that zoom.
    static void draw(QPainter& painter, const QSizeF& size, double zoom);

    // Whether the picture drawn ahead is ready for the viewport's present size on a device of that
    // pixel ratio, so that a paint there copies it.
    bool hasPicture(double ratio) const;

protected:
    bool event(QEvent* event) override;
    bool eventFilter(QObject* watched, QEvent* event) override;
    void paintEvent(QPaintEvent*) override;

private:
    // What decides the backdrop's pixels.
    struct Look {
        QSize size;       // the viewport's, in points
        double ratio = 0; // device pixels per point
        double zoom = 0;
        bool operator==(const Look&) const = default;
        friend size_t qHash(const Look& look, size_t seed) { return qHashMulti(seed, look.size, look.ratio, look.zoom); }
    };
    Look look(const QSize& size, double ratio) const;
    void prepare(const Look& look);
    static QImage picture(const Look& look);

    QVBoxLayout* content_;
    // The picture for the viewport's size, kept for every paint at that size; a size asked later
    // replaces one not drawn yet.
    PicturesAhead<Look> picture_{1};
    bool painted_ = false;
};

// The unlock card: dark translucent glass with a soft shadow, a faint border and a top highlight,
// painted from one picture of its size. The picture is drawn ahead on a paint worker when the card
// gets its size before its first paint (a size asked later replaces one not drawn yet); a size it
// comes to after that (the window being resized, a notice coming) is drawn by the paint that
// shows it.
class AuthCard : public QWidget {
    Q_OBJECT
public:
    explicit AuthCard(QWidget* parent = nullptr);

    // Whether the picture for the card's present size is ready.
    bool hasPicture() const;
    // How many pictures of the card were drawn, ahead or by a paint.
    int picturesDrawn() const { return picture_.drawings(); }

protected:
    void resizeEvent(QResizeEvent*) override;
    void paintEvent(QPaintEvent*) override;

private:
    // What decides the card's pixels (the zoom's sizes are read on the main thread).
    struct Look {
        QSize size;
        double ratio = 0;
        QRectF box;
        double radius = 0, blur = 0, dy = 0;
        bool operator==(const Look&) const = default;
        friend size_t qHash(const Look& look, size_t seed)
        {
            return qHashMulti(seed, look.size, look.ratio, look.box.x(), look.box.y(), look.box.width(),
                              look.box.height(), look.radius, look.blur, look.dy);
        }
    };
    Look look() const;
    static QImage draw(const Look& look);

    PicturesAhead<Look> picture_{1};
    bool painted_ = false;
};

// The soft glow around a title's letters (the card's name), under the title and reaching `blur`
// beyond its box on every side, over the widgets around it. It follows the title's place; its
// picture is drawn ahead on a paint worker for the size the title asks for (and again for another
// size the title is given), so that the first paint only copies it.
class TitleGlow : public QWidget {
    Q_OBJECT
public:
    // `title` is a child of `parent`, which the glow shares.
    TitleGlow(QLabel* title, const QColor& colour, double blur, QWidget* parent);

    // Whether the picture for the title's present look is ready.
    bool hasPicture() const;

protected:
    bool eventFilter(QObject* watched, QEvent* event) override;
    void paintEvent(QPaintEvent*) override;

private:
    // What decides the glow's pixels (read from the title on the main thread).
    struct Look {
        QString text;
        QString font; // QFont::toString(): family, size, weight, spacing…
        int alignment = 0;
        QSize size; // the title's
        double ratio = 0;
        QRgb colour = 0;
        double blur = 0;
        bool operator==(const Look&) const = default;
        friend size_t qHash(const Look& look, size_t seed)
        {
            return qHashMulti(seed, look.text, look.font, look.alignment, look.size, look.ratio, look.colour, look.blur);
        }
    };
    Look look(const QSize& size) const;
    int margin() const;
    void follow();
    static QImage draw(const Look& look);

    QLabel* title_;
    QColor colour_;
    double blur_;
    PicturesAhead<Look> picture_{1};
};

class OrbitLogo : public QWidget {
    Q_OBJECT
public:
    static constexpr std::chrono::milliseconds turnTime{14000};
    // The turn goes in whole steps, one a frame.
    static constexpr int steps = 140;
    static constexpr std::chrono::milliseconds frameInterval{turnTime / steps};
    // Left alone this long (no key, click, wheel or pointer in its window) the logo comes to rest
    // where it stands, since every frame costs the screen about the same however little moves;
    // input in its window, or the window becoming active again, turns it on from there.
    static constexpr std::chrono::milliseconds restAfter{5000};

    explicit OrbitLogo(double size, QWidget* parent = nullptr);
    bool isTurning() const;
    // Tests shorten the rest.
    void setRestAfter(std::chrono::milliseconds rest);
    double angle() const { return angle_; }

    // Whether its frames are painted opaque, over a copy of what lies beneath it, so that a frame
    // repaints the logo alone and not the backdrop and card under it.
    bool paintsOpaque() const { return testAttribute(Qt::WA_OpaquePaintEvent); }

protected:
    void paintEvent(QPaintEvent*) override;
    bool event(QEvent* event) override;
    bool eventFilter(QObject* watched, QEvent* event) override;

private:
    // What decides the pixels beneath the logo.
    struct Under {
        QPoint place; // in the window
        QSize window;
        double ratio = 0;
        double zoom = 0;
        bool operator==(const Under&) const = default;
    };
    Under under() const;
    void advance();
    void wake();
    void drawTurned(QPainter& painter);
    void capture();
    void forget();

    double size_;
    double angle_ = 0;
    int step_ = 0;
    // Milliseconds into the turn, starting half a step in: a frame a little early or late still
    // lands on the step it is due for.
    qint64 turned_ = frameInterval.count() / 2;
    QTimer* turn_;
    QTimer* rest_;
    MotionGate* gate_;
    QElapsedTimer sinceFrame_;
    QImage fitted_; // the logo's image at its device pixels
    qint64 fittedFrom_ = 0;
    // A copy of the window's pixels beneath the logo, and the frame composed on it.
    QImage beneath_;
    Under beneathOf_;
    QImage frame_;
    bool capturing_ = false;
};

class AuthPasswordField : public QWidget {
    Q_OBJECT
public:
    explicit AuthPasswordField(const QString& placeholder, QWidget* parent = nullptr);
    QLineEdit* edit() const { return edit_; }
    QAbstractButton* toggle() const { return toggle_; }
    QLabel* placeholder() const { return placeholder_; }
    bool isTextVisible() const { return visible_; }
    struct Look {
        QColor border;
        QColor ring;
    };
    static Look look(bool focused);
    // Drawn focused while the field has the keyboard; and, until it first receives it, while it
    // is its window's focus widget: a new window is drawn before the desktop makes it active, and
    // its first frame already shows where the keys will go.
    bool showsFocus() const;

signals:
    void textChanged(const QString& text);
    void submitted();

protected:
    void paintEvent(QPaintEvent*) override;
    void showEvent(QShowEvent*) override;
    bool eventFilter(QObject* watched, QEvent* event) override;

private:
    QLineEdit* edit_;
    QLabel* placeholder_;
    QAbstractButton* toggle_;
    bool visible_ = false;
    bool focusedOnce_ = false;
};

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
    bool hovering_ = false;
};

} // namespace kovra
