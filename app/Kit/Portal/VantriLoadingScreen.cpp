/*
 * Shows a picture over a title in the middle of the portal backdrop, with an optional row of dots
 * after the title. Showing the screen starts a repeating timer that moves the dot count on and
 * rewrites the dots' label; hiding it drops the timer. The count outlives the timer, so the dots
 * go on from where they stood when the screen is shown again.
 */
#include "Kit/Portal/VantriLoadingScreen.hpp"

#include <QHBoxLayout>
#include <QLabel>
#include <QPainter>

#include "Kit/Assets.hpp"
#include "Kit/PageKit.hpp"
#include "Kit/Portal/VantriAtmosphere.hpp"
#include "Kit/Symbols.hpp"
#include "Kit/Theme.hpp"

namespace kovra {

namespace {

// The portal's orbit picture, scaled to fit its square.
class OrbitPicture : public QWidget {
public:
    explicit OrbitPicture(QWidget* parent) : QWidget(parent)
    {
        setObjectName(QStringLiteral("loadingLogo"));
        setFixedSize(Theme::ipx(84), Theme::ipx(84));
    }

protected:
    void paintEvent(QPaintEvent*) override
    {
        QPainter painter(this);
        painter.setRenderHint(QPainter::SmoothPixmapTransform);
        const QImage image = Assets::image(QStringLiteral("vantri-orbit-logo.png"));
        // Without the picture, a symbol fills the same square, made for the screen's pixel ratio.
        if (image.isNull()) {
            painter.drawPixmap(rect(), Symbols::pixmap(QStringLiteral("photo"), Theme::textSecondary(), width(), false,
                                                       devicePixelRatioF()));
            return;
        }
        // The picture keeps its proportions and is centred: one of 200 by 100 in a square of 84
        // becomes 84 by 42, with 21 free above and below.
        const QSizeF fitted = QSizeF(image.size()).scaled(QSizeF(size()), Qt::KeepAspectRatio);
        painter.drawImage(QRectF((width() - fitted.width()) / 2, (height() - fitted.height()) / 2, fitted.width(),
                                 fitted.height()),
                          image);
    }
};

} // namespace

VantriLoadingScreen::VantriLoadingScreen(const QString& title, bool animatedDots, TimerSource* timers, QWidget* parent)
    : QWidget(parent), animated_(animatedDots), timers_(timers)
{
    auto* outer = new QVBoxLayout(this);
    outer->setContentsMargins(0, 0, 0, 0);
    auto* atmosphere = new VantriAtmosphere(this);
    outer->addWidget(atmosphere);

    auto* body = new QWidget;
    auto* column = new QVBoxLayout(body);
    column->setSpacing(Theme::ipx(18));
    column->addStretch(1);
    column->addWidget(new OrbitPicture(body), 0, Qt::AlignHCenter);
    auto* line = new QWidget(body);
    auto* row = new QHBoxLayout(line);
    row->setContentsMargins(0, 0, 0, 0);
    row->setSpacing(0);
    const QFont font = Theme::font(24, Theme::Weight::bold);
    title_ = makeLabel(title, font, Theme::textPrimary(), line);
    title_->setObjectName(QStringLiteral("loadingTitle"));
    row->addWidget(title_);
    if (animated_) {
        // One dot matches the initial value of dots_.
        dotsLabel_ = makeLabel(QStringLiteral("."), font, Theme::textPrimary(), line);
        dotsLabel_->setObjectName(QStringLiteral("loadingDots"));
        // The title and dots are centred as a pair, so a slot that grew with the dots would shift
        // the title at each step.
        dotsLabel_->setFixedWidth(Theme::ipx(24));
        dotsLabel_->setAlignment(Qt::AlignLeft | Qt::AlignVCenter);
        row->addWidget(dotsLabel_);
    }
    column->addWidget(line, 0, Qt::AlignHCenter);
    column->addStretch(1);
    atmosphere->setContent(body);
}

QString VantriLoadingScreen::dotsText() const
{
    return dotsLabel_ ? dotsLabel_->text() : QString();
}

// A negative count shows no dots but is stored as given, and nextDots() counts up from it.
void VantriLoadingScreen::setDots(int dots)
{
    dots_ = dots;
    if (dotsLabel_) dotsLabel_->setText(QString(std::max(dots, 0), QLatin1Char('.')));
}

void VantriLoadingScreen::showEvent(QShowEvent*)
{
    // A timer that already runs is kept, so a second show event does not start another beside it.
    if (!animated_ || !timers_ || timer_) return;
    timer_ = timers_->every(dotInterval, [this] { setDots(nextDots(dots_)); });
}

void VantriLoadingScreen::hideEvent(QHideEvent*)
{
    // Clearing the pointer also lets the next showEvent() start a new timer.
    timer_.reset();
}

} // namespace kovra
