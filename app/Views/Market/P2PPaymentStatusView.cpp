/*
 * Turns the state of one payment model into widgets and rebuilds them when the model signals a
 * change. The frame with its title and Refresh button is built once; what changes lives in body_,
 * whose column render() empties and fills again. render() chooses between a single note and a
 * stack of cards, and the card builders read the model themselves, so they must run on the main
 * thread like the model. Clicks travel the other way, as calls on the model, and the page shows
 * their effect when the next changed signal arrives.
 */
#include "Views/Market/P2PPaymentStatusView.hpp"

#include <QHBoxLayout>
#include <QPainter>
#include <QVBoxLayout>

#include "Kit/RPKit.hpp"
#include "Kit/RichText.hpp"
#include "Kit/Symbols.hpp"
#include "Kit/Theme.hpp"
#include "Views/Market/P2PKit.hpp"
#include "Views/Market/P2PPaymentStatusModel.hpp"

namespace kovra {
namespace {

QLabel* heading(const QString& text, QWidget* parent)
{
    return makeLabel(text, Theme::font(15, Theme::Weight::semibold), Theme::textPrimary(), parent);
}

// Installs the row as the layout of `box`, so `box` must not have a layout yet. The margins are
// zeroed so that nested rows line up with the card's edges; callers that want space set their own
// margins afterwards.
QHBoxLayout* line(QWidget* box)
{
    auto* row = new QHBoxLayout(box);
    row->setContentsMargins(0, 0, 0, 0);
    return row;
}

// The pixmap is rendered for the parent's pixel ratio so that it stays sharp on a scaled display.
// Without a parent the ratio is taken as 1.
QLabel* symbol(const QString& name, const QColor& colour, double size, QWidget* parent)
{
    auto* mark = new QLabel(parent);
    mark->setPixmap(Symbols::pixmap(name, colour, Theme::px(size), false, parent ? parent->devicePixelRatioF() : 1.0));
    return mark;
}

// One progress step: a round badge (a tick once reached, else its number) and its label.
class StepBadge : public QWidget {
public:
    // The step is copied, because painting happens long after the vector returned by steps() is
    // gone.
    StepBadge(const P2PPaymentTexts::Step& step, QWidget* parent) : QWidget(parent), step_(step)
    {
        setFixedSize(Theme::ipx(26), Theme::ipx(26));
    }

protected:
    void paintEvent(QPaintEvent*) override
    {
        QPainter painter(this);
        painter.setRenderHint(QPainter::Antialiasing);
        // Active is tested before done, so a step that is both gets the orange fill. Reached and
        // current steps are then thinned to 18 % opacity behind their full-strength ink; the white
        // of other steps is faint already.
        QColor fill = step_.active ? Theme::Market::orange() : step_.done ? Theme::Market::green() : Theme::white(0.06);
        if (step_.active || step_.done) fill.setAlphaF(0.18);
        painter.setPen(Qt::NoPen);
        painter.setBrush(fill);
        painter.drawEllipse(QRectF(rect()));
        const QColor ink = colour(step_);
        if (step_.done) {
            const QPixmap tick = Symbols::pixmap(QStringLiteral("checkmark.circle"), ink, Theme::px(13), false, devicePixelRatioF());
            // The pixmap's size is in device pixels while the painter works in logical ones, hence
            // the division. A pixmap 26 pixels wide at ratio 2 is 13 wide here, and in a badge 26
            // wide it starts at (26 - 13) / 2 = 6.5.
            const QSizeF size = QSizeF(tick.size()) / tick.devicePixelRatio();
            painter.drawPixmap(QPointF((width() - size.width()) / 2, (height() - size.height()) / 2), tick);
        } else {
            painter.setPen(ink);
            painter.setFont(Theme::font(12, Theme::Weight::semibold));
            painter.drawText(rect(), Qt::AlignCenter, QString::number(step_.number));
        }
    }

public:
    // Shared by the badge's ink and the label that progressCard() puts beside it, so the two
    // match. A step that is neither active nor ahead counts as reached and is green.
    static QColor colour(const P2PPaymentTexts::Step& step)
    {
        return step.active ? Theme::Market::orange() : step.ahead ? Theme::textSecondary() : Theme::Market::green();
    }

private:
    P2PPaymentTexts::Step step_;
};

} // namespace

P2PPaymentStatusView::P2PPaymentStatusView(P2PPaymentStatusModel* model, QWidget* parent) : QWidget(parent), model_(model)
{
    setObjectName(QStringLiteral("p2pPaymentStatusView"));
    // From here the view owns the model, which is destroyed with it as a child object. The raw
    // model_ pointer relies on that.
    model_->setParent(this);
    auto* outer = new QVBoxLayout(this);
    outer->setContentsMargins(0, 0, 0, 0);
    page_ = new P2PPage(QStringLiteral("Payment"), model_->subtitle(), 1180, this);
    outer->addWidget(page_);
    connect(page_, &P2PPage::back, model_, &P2PPaymentStatusModel::back);
    refresh_ = new P2PIconButton(QStringLiteral("arrow.clockwise"), QStringLiteral("Refresh"), page_);
    refresh_->setObjectName(QStringLiteral("p2pRefresh"));
    connect(refresh_, &QAbstractButton::clicked, model_, &P2PPaymentStatusModel::refresh);
    page_->actions()->addWidget(refresh_);
    body_ = new QWidget(page_);
    auto* column = new QVBoxLayout(body_);
    column->setContentsMargins(0, 0, 0, 0);
    column->setSpacing(Theme::ipx(14));
    page_->content()->addWidget(body_);
    // body_ and its column must exist before this point, as render() uses both without a check.
    // The direct call fills the page at once, since the model does not load until the view is
    // shown.
    connect(model_, &P2PPaymentStatusModel::changed, this, &P2PPaymentStatusView::render);
    render();
}

void P2PPaymentStatusView::showEvent(QShowEvent* event)
{
    QWidget::showEvent(event);
    // Qt sends a show event each time the page comes back into view, so without this guard start()
    // would run again on every return.
    if (started_) return;
    started_ = true;
    model_->start();
}

// Rebuilds the body from the model's present state; nothing from the previous round is reused.
// Widget pointers from an earlier round must therefore not be kept. The frame, and with it the
// Refresh button, stays in place.
void P2PPaymentStatusView::render()
{
    const P2PPaymentStatusModel& m = *model_;
    // loading() is true from construction, before a task exists, while reloading() follows the
    // task itself. The spinner is only set here, so it starts and stops when the model emits
    // changed.
    refresh_->setSpinning(m.loading() || m.reloading());
    // The cast is unchecked and holds because the constructor gave body_ a QVBoxLayout.
    auto* column = static_cast<QVBoxLayout*>(body_->layout());
    clearLayout(column);
    auto note = [&](const QString& text, bool error) {
        auto* card = new P2PCard(body_);
        card->stack()->addWidget(new P2PNote(text, error, card));
        column->addWidget(card);
    };
    switch (m.content()) {
    case P2PPaymentStatusModel::Content::loading: return note(QStringLiteral("Loading payment…"), false);
    // Dereferencing relies on the model reporting Content::error only while error() holds a value.
    case P2PPaymentStatusModel::Content::error: return note(*m.error(), true);
    case P2PPaymentStatusModel::Content::notFound: return note(QStringLiteral("Payment not found."), false);
    case P2PPaymentStatusModel::Content::payment: break;
    }
    // A failed payment gets no progress strip; summaryCard() shows its failure sentence instead.
    // Legs and refunds are left out when empty, so no card appears with just a heading.
    if (!m.failed()) column->addWidget(progressCard(body_));
    column->addWidget(summaryCard(body_));
    if (!m.legs().empty()) column->addWidget(legsCard(body_));
    if (!m.refunds().empty()) column->addWidget(refundsCard(body_));
    if (m.settled()) column->addWidget(doneCard(body_));
}

// Lays the steps out as cells of equal stretch, so they share the width evenly whatever their
// labels' lengths. The stretches on both sides inside a cell keep its badge and label together in
// the middle.
QWidget* P2PPaymentStatusView::progressCard(QWidget* parent)
{
    auto* card = new P2PCard(parent);
    card->setObjectName(QStringLiteral("p2pProgress"));
    auto* strip = new QWidget(card);
    auto* row = line(strip);
    for (const auto& step : model_->steps()) {
        auto* cell = new QWidget(strip);
        auto* inner = line(cell);
        inner->setSpacing(Theme::ipx(8));
        inner->addStretch(1);
        inner->addWidget(new StepBadge(step, cell));
        inner->addWidget(makeLabel(step.label, Theme::font(13, Theme::Weight::semibold), StepBadge::colour(step), cell));
        inner->addStretch(1);
        row->addWidget(cell, 1);
    }
    card->stack()->addWidget(strip);
    const QString waiting = model_->waiting();
    if (!waiting.isEmpty()) {
        auto* box = new QWidget(card);
        auto* wait = line(box);
        wait->setSpacing(Theme::ipx(6));
        // Aligned to the top so that the clock stays beside the first line when the text wraps.
        wait->addWidget(symbol(QStringLiteral("clock"), Theme::textSecondary(), 13, box), 0, Qt::AlignTop);
        auto* text = p2pWrapped(waiting, Theme::font(13), Theme::textSecondary(), box);
        text->setObjectName(QStringLiteral("p2pWaiting"));
        wait->addWidget(text, 1);
        card->stack()->addWidget(box);
    }
    return card;
}

QWidget* P2PPaymentStatusView::summaryCard(QWidget* parent)
{
    const P2PPaymentStatusModel& m = *model_;
    auto* card = new P2PCard(parent);
    card->setObjectName(QStringLiteral("p2pPaymentSummary"));
    card->stack()->addWidget(heading(QStringLiteral("Summary"), card));
    auto* rows = new QWidget(card);
    auto* column = new QVBoxLayout(rows);
    column->setContentsMargins(0, 0, 0, 0);
    column->setSpacing(Theme::ipx(2));
    for (const auto& row : m.summaryLines()) {
        // Within this loop `line` is the row widget and hides the line() helper, which is visible
        // again below.
        auto* line = new P2PRow(row.label, row.value, false, row.error, rows);
        // The address row is recognised by its label text, so this string must stay equal to the
        // one summaryLines() produces, or the address falls back to the ordinary font.
        if (row.label == QStringLiteral("Pay to")) line->value()->setFont(Theme::addressFont(13.5, Theme::Weight::semibold));
        column->addWidget(line);
    }
    card->stack()->addWidget(rows);
    const QString hash = m.txHash();
    if (!hash.isEmpty()) {
        auto* box = new QWidget(card);
        auto* row = line(box);
        row->setContentsMargins(0, Theme::ipx(6), 0, Theme::ipx(6));
        // The label tells whose hash this is: one sent from here that the market has not seen yet,
        // or the market's own record.
        row->addWidget(makeLabel(m.txFromHere() ? QStringLiteral("Your transfer (not yet registered)") : QStringLiteral("Transaction"),
                                 Theme::font(13.5), Theme::textSecondary(), box));
        row->addStretch(1);
        const QString link = m.txLink();
        const QString shown = m.txShort();
        // Without a link the short hash is plain text, so there is nothing to click that would
        // lead nowhere. In both forms the tooltip carries the full hash.
        if (link.isEmpty()) {
            auto* text = makeLabel(shown, Theme::addressFont(13.5, Theme::Weight::semibold), Theme::textPrimary(), box);
            text->setToolTip(plainToolTip(hash));
            row->addWidget(text);
        } else {
            auto* button = new RPLinkButton(shown, box);
            button->setObjectName(QStringLiteral("p2pTxLink"));
            button->setFont(Theme::addressFont(13, Theme::Weight::medium));
            button->setToolTip(plainToolTip(hash));
            // The link is captured by value because the local is gone by the time of a click. With
            // model_ as the context object, the connection ends if the model is destroyed.
            connect(button, &QAbstractButton::clicked, model_, [model = model_, link] { model->openLink(link); });
            row->addWidget(button);
        }
        card->stack()->addWidget(box);
    }
    if (m.failed()) {
        auto* banner = new P2PBanner(P2PBanner::Tone::warn, {{m.failureSentence()}}, card);
        banner->setObjectName(QStringLiteral("p2pFailure"));
        card->stack()->addSpacing(Theme::ipx(8));
        card->stack()->addWidget(banner);
    }
    return card;
}

// Builds the table's cells first, one vector per leg, then hands them over together. Each vector
// must hold its widgets in the order of the five column titles below, since position alone ties a
// cell to its title.
QWidget* P2PPaymentStatusView::legsCard(QWidget* parent)
{
    auto* card = new P2PCard(parent);
    card->setObjectName(QStringLiteral("p2pLegs"));
    card->stack()->addWidget(heading(QStringLiteral("What you bought"), card));
    std::vector<std::vector<QWidget*>> cells;
    for (const auto& leg : model_->legs()) {
        std::vector<QWidget*> row;
        // These cells are made without a parent and are left to P2PTable to place.
        row.push_back(makeLabel(leg.total, Theme::font(13), Theme::textPrimary()));
        row.push_back(makeLabel(leg.requested, Theme::font(13), Theme::textPrimary()));
        auto* filled = new QWidget;
        auto* stack = new QVBoxLayout(filled);
        stack->setContentsMargins(0, 0, 0, 0);
        stack->setSpacing(Theme::ipx(2));
        stack->addWidget(makeLabel(leg.filled, Theme::font(13), Theme::textPrimary(), filled));
        if (leg.capped) {
            auto* capped = makeLabel(QStringLiteral("capped — difference refunded"), Theme::font(12), Theme::textSecondary(), filled);
            capped->setToolTip(QStringLiteral("The pool sold some of these coins before settlement; the difference is refunded."));
            stack->addWidget(capped);
        }
        row.push_back(filled);
        row.push_back(makeLabel(leg.units, Theme::font(13), Theme::textSecondary()));
        auto* pill = new QWidget;
        auto* pillRow = line(pill);
        pillRow->addWidget(new P2PPill(leg.status, leg.open ? P2PPill::Kind::open : P2PPill::Kind::closed, pill));
        // The stretch takes up the spare width, so the pill keeps its own size at the left of its
        // cell.
        pillRow->addStretch(1);
        row.push_back(pill);
        cells.push_back(std::move(row));
    }
    // The first column holds each leg's Tolk total, not a price per Ulvar.
    card->stack()->addWidget(new P2PTable({QStringLiteral("Leg total"), QStringLiteral("Requested"), QStringLiteral("Filled"),
                                           QStringLiteral("Units"), QStringLiteral("Status")},
                                          cells, {}, card));
    return card;
}

QWidget* P2PPaymentStatusView::refundsCard(QWidget* parent)
{
    auto* card = new P2PCard(parent);
    card->setObjectName(QStringLiteral("p2pRefunds"));
    card->stack()->addWidget(heading(QStringLiteral("Refunds"), card));
    for (const auto& refund : model_->refunds()) {
        auto* box = new QWidget(card);
        auto* row = line(box);
        row->addWidget(makeLabel(refund.amount, Theme::font(13.5), Theme::textSecondary(), box));
        row->addStretch(1);
        if (refund.link.isEmpty()) {
            row->addWidget(makeLabel(refund.status, Theme::font(13.5, Theme::Weight::semibold), Theme::textPrimary(), box));
        } else {
            auto* button = new RPLinkButton(refund.status, box);
            // `refund` refers into a temporary vector that dies with the loop, so its link is
            // copied into the handler.
            connect(button, &QAbstractButton::clicked, model_, [model = model_, link = refund.link] { model->openLink(link); });
            row->addWidget(button);
        }
        card->stack()->addWidget(box);
    }
    // One line for the whole card, not one per refund: the model answers for the refunds together.
    if (model_->refundOnTheWay()) {
        auto* box = new QWidget(card);
        auto* row = line(box);
        row->setSpacing(Theme::ipx(6));
        row->addWidget(new P2PSpinner(12, box));
        row->addWidget(makeLabel(QStringLiteral("A refund is on the way."), Theme::font(13), Theme::textSecondary(), box));
        row->addStretch(1);
        card->stack()->addWidget(box);
    }
    return card;
}

// Added by render() only for a settled payment. Its button leaves navigation to the model.
QWidget* P2PPaymentStatusView::doneCard(QWidget* parent)
{
    auto* card = new P2PCard(parent);
    card->setObjectName(QStringLiteral("p2pDone"));
    auto* box = new QWidget(card);
    auto* column = new QVBoxLayout(box);
    column->setContentsMargins(0, Theme::ipx(8), 0, Theme::ipx(8));
    column->setSpacing(Theme::ipx(8));
    column->addWidget(symbol(QStringLiteral("checkmark.circle"), Theme::Market::green(), 30, box), 0, Qt::AlignHCenter);
    column->addWidget(makeLabel(QStringLiteral("Done. Your coins are in your position."), Theme::font(13), Theme::textSecondary(), box), 0,
                      Qt::AlignHCenter);
    auto* view = new P2PButton(QStringLiteral("View my position"), true, false, QString(), box);
    view->setObjectName(QStringLiteral("p2pViewPosition"));
    connect(view, &QAbstractButton::clicked, model_, &P2PPaymentStatusModel::viewPosition);
    column->addWidget(view, 0, Qt::AlignHCenter);
    card->stack()->addWidget(box);
    return card;
}

} // namespace kovra
