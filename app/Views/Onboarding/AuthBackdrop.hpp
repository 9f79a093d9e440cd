#pragma once
// The unlock screen's backdrop: a dark base, a faint grid and two glows, centring and scrolling
// the screen's content.
#include <QImage>
#include <QRectF>
#include <QSize>
#include <QVBoxLayout>
#include <vector>

#include "Kit/PicturesAhead.hpp"
#include "Views/Onboarding/OnboardingKit.hpp"

class QPainter;

namespace kovra {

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

} // namespace kovra
