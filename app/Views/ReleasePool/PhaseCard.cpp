/*
 * Shows one phase as a glass card with a badge, a name, a start line and a flow of pills. The
 * constructor builds these as child widgets from the given texts, once; nothing here updates them
 * later. The status pill is no widget: paintEvent() draws it on the card itself in the colours
 * that look() picks. A scheduled phase is dimmed in two places, by an effect on the children and
 * by the painter's opacity for the glass, which leaves the status pill at full strength.
 */
#include "Views/ReleasePool/PhaseCard.hpp"

#include <array>
#include <cmath>
#include <utility>

#include <QGraphicsOpacityEffect>
#include <QHBoxLayout>
#include <QLabel>
#include <QPainter>
#include <QVBoxLayout>

#include "Kit/PageKit.hpp"
#include "Kit/Paint.hpp"
#include "Kit/Theme.hpp"
#include "Kit/FlowLayout.hpp"
#include "Views/ReleasePool/RPPalette.hpp"

namespace kovra {

namespace {

using Status = TesmoData::PhaseStatus;

// Colours of the status pill: ink for its text and fill for the capsule behind it. The dot of an
// active phase is not taken from here.
struct StatusLook {
    Status status;
    QColor ink;
    QColor fill;
};

StatusLook look(Status status)
{
    auto faint = [](QColor colour) {
        colour.setAlphaF(0.16);
        return colour;
    };
    // Built on the first call and shared by all cards. A status that is not listed falls through
    // to looks[2], so the scheduled row has to stay third.
    static const std::array<StatusLook, 3> looks{{{Status::active, RP::green(), faint(RP::green())},
                                                  {Status::completed, RP::errorText(), faint(QColor(249, 49, 49))},
                                                  {Status::scheduled, QColor(122, 157, 132), faint(QColor(90, 130, 100))}}};
    for (const StatusLook& entry : looks)
        if (entry.status == status) return entry;
    return looks[2];
}

// Works on its own copy, so the caller's colour keeps its opacity.
QColor alpha(QColor colour, double opacity)
{
    colour.setAlphaF(opacity);
    return colour;
}

// The "P2" square.
class Badge : public QWidget {
public:
    Badge(QString text, QColor colour, QWidget* parent) : QWidget(parent), text_(std::move(text)), colour_(colour)
    {
        setFixedSize(Theme::ipx(36), Theme::ipx(36));
    }

protected:
    void paintEvent(QPaintEvent*) override
    {
        QPainter painter(this);
        Paint::fillStroke(painter, Paint::rounded(rect(), Theme::px(10)), alpha(colour_, 0.16), Qt::transparent);
        painter.setFont(Theme::font(17, Theme::Weight::bold));
        painter.setPen(colour_);
        painter.drawText(rect(), Qt::AlignCenter, text_);
    }

private:
    QString text_;
    QColor colour_;
};

} // namespace

RPPill::RPPill(const QString& text, QColor ink, QColor fill, QColor outline, QWidget* parent)
    : QWidget(parent), text_(text), ink_(ink), fill_(fill), outline_(outline)
{
    // Set on the widget so that sizeHint() measures with the same font that paintEvent() draws
    // with.
    setFont(Theme::font(13, Theme::Weight::medium));
}

QSize RPPill::sizeHint() const
{
    const QFontMetricsF metrics(font());
    // Leaves 10 units at each end and 4 above and below. paintEvent() centres the text, so it
    // needs no padding numbers of its own.
    return QSize(static_cast<int>(std::ceil(metrics.horizontalAdvance(text_) + Theme::px(20))),
                 static_cast<int>(std::ceil(metrics.height() + Theme::px(8))));
}

void RPPill::paintEvent(QPaintEvent*)
{
    QPainter painter(this);
    Paint::fillStroke(painter, Paint::capsule(QRectF(rect()).adjusted(0.5, 0.5, -0.5, -0.5)), fill_, outline_);
    painter.setFont(font());
    painter.setPen(ink_);
    painter.drawText(rect(), Qt::AlignCenter, text_);
}

PhaseCard::PhaseCard(const ReleasePoolTexts::PhaseTexts& texts, QColor badge, QWidget* parent)
    : QWidget(parent), texts_(texts)
{
    // Maximum makes the size hint the upper limit for the height, so a tall layout cannot stretch
    // the card, while its width may grow.
    setSizePolicy(QSizePolicy::Expanding, QSizePolicy::Maximum);
    auto* outer = new QVBoxLayout(this);
    outer->setContentsMargins(0, 0, 0, 0);
    // The children get a widget of their own because an opacity effect covers a widget with all it
    // paints; set on the card, it would fade the status pill too.
    auto* content = new QWidget(this);
    outer->addWidget(content);
    auto* column = new QVBoxLayout(content);
    const int pad = Theme::ipx(14);
    column->setContentsMargins(pad, pad, pad, pad);
    column->setSpacing(Theme::ipx(10));

    auto* header = new QHBoxLayout;
    header->setSpacing(Theme::ipx(10));
    header->addWidget(new Badge(texts.badge, badge, content), 0, Qt::AlignVCenter);
    auto* names = new QVBoxLayout;
    names->setSpacing(Theme::ipx(2));
    auto* name = makeLabel(texts.name, Theme::font(14, Theme::Weight::semibold), Theme::textPrimary(), content);
    name->setObjectName(QStringLiteral("phaseName"));
    names->addWidget(name);
    auto* starts = new QLabel(content);
    starts->setObjectName(QStringLiteral("phaseStarts"));
    starts->setTextFormat(Qt::RichText);
    // The label is read as rich text for the bold tags, so the value is escaped first; a less-than
    // sign in it is then shown and not taken for a tag.
    starts->setText("Starts From: <b>" + texts.starts.toHtmlEscaped() + "</b>");
    starts->setFont(Theme::font(11.5));
    setLabelColour(starts, Theme::textSecondary());
    names->addWidget(starts);
    header->addLayout(names);
    header->addStretch(1);
    column->addLayout(header);

    auto* pills = new QWidget(content);
    auto* flowLayout = new FlowLayout(6, pills);
    for (const ReleasePoolTexts::Pill& pill : texts.pills) {
        const QColor ink = pill.active ? RP::green() : RP::muted();
        // The integer alphas are cut, not rounded: 0.08 * 255 = 20.4 gives 20, and 0.3 * 255 =
        // 76.5 gives 76 for the outline below.
        const QColor fill = pill.active ? alpha(RP::green(), 0.14) : QColor(90, 130, 100, static_cast<int>(0.08 * 255));
        const QColor outline = pill.active ? alpha(RP::green(), 0.32) : QColor(90, 130, 100, static_cast<int>(0.3 * 255));
        flowLayout->addWidget(new RPPill(pill.text, ink, fill, outline, pills));
    }
    column->addWidget(pills);

    // Only this status sets dim_, which dimmed() and paintEvent() then read as the mark of a
    // dimmed card.
    if (texts.status == Status::scheduled) {
        dim_ = new QGraphicsOpacityEffect(content);
        dim_->setOpacity(0.75);
        content->setGraphicsEffect(dim_);
    }
}

bool PhaseCard::dimmed() const { return dim_ != nullptr; }

void PhaseCard::paintEvent(QPaintEvent*)
{
    QPainter painter(this);
    // The effect on the children does not reach the card's own painting, so the glass is faded
    // here; the value has to match the one in the constructor.
    if (dim_) painter.setOpacity(0.75);
    Paint::glass(painter, rect(), Theme::px(16), true);
    painter.setOpacity(1);
    // The status pill stands over the corner at full strength.
    const StatusLook colours = look(texts_.status);
    const QFont font = Theme::font(10, Theme::Weight::semibold);
    const QFontMetricsF metrics(font);
    const bool dot = texts_.status == Status::active;
    const double dotSize = Theme::px(6), gap = Theme::px(5);
    const double inner = metrics.horizontalAdvance(texts_.statusText) + (dot ? dotSize + gap : 0);
    const QSizeF size(inner + Theme::px(18), metrics.height() + Theme::px(6));
    // Placed 10 units in from the top and right edges. Without scaling, an active text of 40 gives
    // an inner width of 40 + 6 + 5 = 51 and a pill of 69; on a card 300 wide it starts at 221, the
    // dot at 230 and the text at 241, which ends 9 short of the pill's right edge at 290.
    const QRectF pill(width() - Theme::px(10) - size.width(), Theme::px(10), size.width(), size.height());
    Paint::fillStroke(painter, Paint::capsule(pill), colours.fill, Qt::transparent);
    double x = pill.left() + Theme::px(9);
    painter.setRenderHint(QPainter::Antialiasing);
    if (dot) {
        painter.setPen(Qt::NoPen);
        painter.setBrush(RP::green());
        painter.drawEllipse(QRectF(x, pill.center().y() - dotSize / 2, dotSize, dotSize));
        x += dotSize + gap;
    }
    painter.setFont(font);
    painter.setPen(colours.ink);
    painter.drawText(QRectF(x, pill.top(), pill.right() - x, pill.height()), Qt::AlignVCenter | Qt::AlignLeft,
                     texts_.statusText);
}

} // namespace kovra
