/*
 * Builds the release-pool page once and then brings its widgets in line with the model whenever
 * that reports a change. User actions go the other way: buttons, retry rows and sheets call the
 * model, whose signals lead back to `render` or `renderPhases`. The phase cards have a signal of
 * their own because they are rebuilt, while the other widgets are kept and given new values.
 * Separately, an event filter watches the page's width and its column's layout requests, and turns
 * the header, the phase row and the body between side by side and stacked.
 */
#include "Views/ReleasePool/ReleasePoolView.hpp"

#include <algorithm>

#include <QHBoxLayout>
#include <QEvent>
#include <QScrollArea>
#include <QLabel>
#include <QPainter>
#include <QVBoxLayout>

#include "Kit/ModalHost.hpp"
#include "Kit/PageKit.hpp"
#include "Kit/Paint.hpp"
#include "Kit/RPKit.hpp"
#include "Kit/Theme.hpp"
#include "Views/ReleasePool/InfoSheet.hpp"
#include "Views/ReleasePool/PhaseCard.hpp"
#include "Views/ReleasePool/PoolPieView.hpp"
#include "Views/ReleasePool/RPStakeProgress.hpp"
#include "Views/ReleasePool/ReleasePoolModel.hpp"
#include "Views/ReleasePool/SoldChartModel.hpp"
#include "Views/ReleasePool/SoldChartView.hpp"
#include "Views/ReleasePool/ViewAllModel.hpp"
#include "Views/ReleasePool/ViewAllSheet.hpp"

namespace kovra {

namespace {

// The history sheet uses this id as it stands and the info sheet adds ":info", which keeps the two
// apart.
const QString sheetId = QStringLiteral("release-pool");

// The fixed release schedule on a faint card with an amber bar along its leading edge.
class ScheduleBanner : public QWidget {
public:
    explicit ScheduleBanner(QWidget* parent) : QWidget(parent)
    {
        setObjectName(QStringLiteral("releaseSchedule"));
        auto* column = new QVBoxLayout(this);
        column->setContentsMargins(Theme::ipx(16), Theme::ipx(14), Theme::ipx(16), Theme::ipx(14));
        column->setSpacing(Theme::ipx(6));
        column->addWidget(makeLabel(ReleasePoolTexts::scheduleTitle, Theme::font(14, Theme::Weight::semibold),
                                    Theme::textPrimary(), this));
        auto* text = makeLabel(ReleasePoolTexts::schedule, Theme::font(12.5), Theme::textSecondary(), this);
        text->setWordWrap(true);
        column->addWidget(text);
    }

protected:
    void paintEvent(QPaintEvent*) override
    {
        QPainter painter(this);
        Paint::fillStrokeRounded(painter, rect(), Theme::px(12), Theme::Pool::card(), Theme::Pool::cardBorder());
        // The bar starts one pixel below the top and is two pixels shorter than the card, leaving
        // the border's rows free at both ends. The alpha is 127, half of 255 cut to an integer.
        painter.fillRect(QRectF(0, 1, Theme::px(2), height() - 2), QColor(251, 188, 5, static_cast<int>(0.5 * 255)));
    }
};

// The accuracy note on a faint rounded card.
class AccuracyNote : public QWidget {
public:
    explicit AccuracyNote(QWidget* parent) : QWidget(parent)
    {
        auto* column = new QVBoxLayout(this);
        column->setContentsMargins(Theme::ipx(14), Theme::ipx(10), Theme::ipx(14), Theme::ipx(10));
        auto* text = makeLabel(QString::fromUtf8(ReleasePoolTexts::accuracyNote), Theme::font(12), Theme::textSecondary(), this);
        text->setWordWrap(true);
        column->addWidget(text);
    }

protected:
    void paintEvent(QPaintEvent*) override
    {
        QPainter painter(this);
        Paint::fillStroke(painter, Paint::rounded(rect(), Theme::px(10)), Theme::white(0.03), Qt::transparent);
    }
};

} // namespace

// The order matters here: the page comes before the header, which is made inside its column, and
// all the widgets come before the first `renderPhases` and `render`, which write to them. Loading
// comes last, when the signals are connected.
ReleasePoolView::ReleasePoolView(ReleasePoolModel* model, SoldChartModel* chart, bool preloaded, bool snapshot,
                                 QWidget* parent)
    : QWidget(parent), model_(model)
{
    setObjectName(QStringLiteral("releasePoolView"));
    // The view owns the model from here on, so the model lives as long as the widgets that show
    // it.
    model_->setParent(this);
    auto* outer = new QVBoxLayout(this);
    outer->setContentsMargins(0, 0, 0, 0);
    page_ = new RPPage(snapshot, this);
    outer->addWidget(page_);
    page_->header()->addWidget(header());
    // Both objects are watched because either side of the comparison can change: the viewport
    // gives the width at hand, the column's parts the width needed.
    page_->viewport()->installEventFilter(this);
    page_->column()->installEventFilter(this);

    // A plain QBoxLayout rather than a QHBoxLayout, since `fitToWidth` changes its direction
    // later.
    auto* row = new QBoxLayout(QBoxLayout::LeftToRight);
    body_ = row;
    row->setSpacing(Theme::ipx(18));
    auto* left = new QVBoxLayout;
    left->setSpacing(Theme::ipx(14));
    phases_ = new QWidget(page_->column());
    phaseRow_ = new QBoxLayout(QBoxLayout::LeftToRight, phases_);
    phaseRow_->setContentsMargins(0, 0, 0, 0);
    phaseRow_->setSpacing(Theme::ipx(12));
    left->addWidget(phases_);
    left->addWidget(new ScheduleBanner(page_->column()));
    chart_ = new SoldChartView(chart, page_->column());
    left->addWidget(chart_);
    row->addLayout(left, 1);

    auto* right = new RPCard(18, true, page_->column());
    summaryCard_ = right;
    // The fixed width is also the card's minimum width, so it counts in full when `fitToWidth`
    // adds up what the body needs. The left column takes the rest through its stretch of 1.
    right->setFixedWidth(Theme::ipx(380));
    pie_ = new PoolPieView(right);
    right->stack()->addWidget(pie_);
    const char* tones[] = {"green-bg", "blue-bg", "orange-bg"};
    const char* labels[] = {"Total Ulvar Staked", "Total Ulvar Sold", "Sold USD Value"};
    const ViewAllKind kinds[] = {ViewAllKind::staked, ViewAllKind::sold, ViewAllKind::sold};
    for (int i = 0; i < 3; ++i) {
        totals_[i] = new TotalRow(tones[i], labels[i], right);
        right->stack()->addWidget(totals_[i]);
        // Copied into the connection by value, as the loop's variable is gone by the time of a
        // click. Sold tokens and sold USD both open the `sold` history.
        const ViewAllKind kind = kinds[i];
        connect(totals_[i], &TotalRow::viewAll, model_, [this, kind] { model_->setViewAll(kind); });
    }
    // Starts below the totals, with a margin to set it off from them; `placeSummaryError` moves it
    // and changes the margin.
    summaryError_ = new RPErrorRow({}, right);
    summaryError_->setContentsMargins(0, Theme::ipx(12), 0, 0);
    right->stack()->addWidget(summaryError_);
    right->stack()->addStretch(1);
    connect(summaryError_, &RPErrorRow::retry, model_, &ReleasePoolModel::load);
    row->addWidget(right, 0, Qt::AlignTop | Qt::AlignLeft);
    page_->content()->addLayout(row);
    page_->content()->addWidget(new AccuracyNote(page_->column()));

    infoSheet_ = new AppSheet(
        this,
        [this]() -> QWidget* {
            auto* sheet = new InfoSheet;
            connect(sheet, &InfoSheet::closed, model_, [this] { model_->setShowInfo(false); });
            return sheet;
        },
        sheetId + ":info");
    // Reports a sheet that went away by itself back to the model. Without this `showInfo` would
    // stay true and the next `render` would ask for the sheet again.
    connect(infoSheet_, &AppSheet::presentedChanged, model_, [this](bool shown) {
        if (!shown) model_->setShowInfo(false);
    });
    // The content made here is an empty widget; `render` passes this sheet to `ViewAllSheet::sync`
    // together with the kind of history chosen in the model.
    historySheet_ = new AppSheet(this, [] { return new QWidget; }, sheetId);
    connect(historySheet_, &AppSheet::presentedChanged, model_, [this](bool shown) {
        if (!shown) model_->setViewAll(std::nullopt);
    });

    connect(model_, &ReleasePoolModel::changed, this, &ReleasePoolView::render);
    connect(model_, &ReleasePoolModel::phasesChanged, this, &ReleasePoolView::renderPhases);
    // Drawn once by hand, since a model that was filled beforehand may send no further signal. The
    // phases go first, then everything else.
    renderPhases();
    render();
    if (!preloaded) {
        model_->load();
        chart_->model().load();
    }
}

// Needs `model_` and `page_` to be set, and fills the header's fields as a side effect. The titles
// and the actions are separate nested rows, so that `fitToWidth` can stack them as two halves
// without breaking either one up.
QWidget* ReleasePoolView::header()
{
    auto* box = new QWidget(page_->column());
    headerRow_ = new QBoxLayout(QBoxLayout::LeftToRight, box);
    headerRow_->setContentsMargins(0, 0, 0, 0);
    headerRow_->setSpacing(Theme::ipx(14));
    auto* titles = new QHBoxLayout;
    titles->setSpacing(Theme::ipx(14));
    back_ = new RPSymbolButton(QStringLiteral("arrow.left"), 18, true, QStringLiteral("Back"), box);
    titles->addWidget(back_);
    titles->addWidget(new UlvarLogo(30, box));
    titles->addWidget(makeLabel(ReleasePoolTexts::title, Theme::font(22, Theme::Weight::bold), Theme::textPrimary(), box));
    info_ = new RPSymbolButton(QStringLiteral("questionmark.circle"), 15, false, InfoSheet::heading, box);
    titles->addWidget(info_);
    headerRow_->addLayout(titles);
    // Pushes the actions to the far side while the halves stand in one row. `boxMinimum` skips it,
    // so it adds nothing to the width needed.
    headerRow_->addStretch(1);
    auto* actions = new QHBoxLayout;
    actions->setSpacing(Theme::ipx(14));
    progress_ = new RPStakeProgress(true, box);
    actions->addWidget(progress_);
    myStakes_ = new RPPillButton(QStringLiteral("My Stakes"), QStringLiteral("wallet.pass"), true, box);
    actions->addWidget(myStakes_);
    market_ = new RPPillButton(QStringLiteral("P2P"), QStringLiteral("repeat"), false, box);
    actions->addWidget(market_);
    actions->addStretch(1);
    headerRow_->addLayout(actions);
    connect(back_, &QAbstractButton::clicked, model_, &ReleasePoolModel::back);
    connect(info_, &QAbstractButton::clicked, model_, [this] { model_->setShowInfo(true); });
    // Refreshing runs the same `load` as the retry buttons of the phase area and the summary.
    connect(progress_, &RPStakeProgress::refresh, model_, &ReleasePoolModel::load);
    connect(myStakes_, &QAbstractButton::clicked, model_, &ReleasePoolModel::openMyStakes);
    connect(market_, &QAbstractButton::clicked, model_, &ReleasePoolModel::openMarket);
    return box;
}

namespace {

// Declared ahead because it and `boxMinimum` call each other on the way down through nested
// layouts.
int minimumWidth(QLayoutItem* item);

// The least width of `box`'s items side by side (`across`) or stacked, read afresh from the widgets
// rather than from the layouts' caches, which would have to be invalidated (posting a layout request
// each time).
int boxMinimum(QBoxLayout* box, bool across)
{
    int width = 0, items = 0;
    for (int i = 0; i < box->count(); ++i) {
        QLayoutItem* item = box->itemAt(i);
        // Stretches and hidden widgets take no room and must not count as items either, or each
        // would add a gap.
        if (item->spacerItem() || item->isEmpty()) continue;
        const int least = minimumWidth(item);
        width = across ? width + least : std::max(width, least);
        ++items;
    }
    const QMargins margins = box->contentsMargins();
    // Three items of 110 with a spacing of 12 need 330 + 24 = 354 across, but 110 when stacked.
    // The inner limits keep an empty box from counting -1 gaps and a negative spacing from
    // shrinking the sum.
    const int gaps = across ? std::max(0, items - 1) * std::max(0, box->spacing()) : 0;
    return width + gaps + margins.left() + margins.right();
}

int minimumWidth(QLayoutItem* item)
{
    // An explicit minimum and the content's own hint are both honoured by taking the larger. A
    // nested box is measured in the direction it has now, unlike the box that `lay` is deciding
    // on.
    if (QWidget* widget = item->widget()) return std::max(widget->minimumWidth(), widget->minimumSizeHint().width());
    if (auto* box = qobject_cast<QBoxLayout*>(item->layout()))
        return boxMinimum(box, box->direction() == QBoxLayout::LeftToRight || box->direction() == QBoxLayout::RightToLeft);
    return item->minimumSize().width();
}

// The least width `box` needs with its items side by side, whatever its direction now.
int acrossMinimum(QBoxLayout* box) { return boxMinimum(box, true); }

// Whether the direction changed. Nothing is touched otherwise: a layout request answered by another
// would keep the event loop busy.
bool lay(QBoxLayout* box, int available)
{
    // The need is measured as if the items stood side by side even while they are stacked. The
    // answer therefore does not depend on the present direction, and the box cannot flip back and
    // forth at one width. With a need of 354, a width of 354 stays across and 353 stacks.
    const auto direction = acrossMinimum(box) <= available ? QBoxLayout::LeftToRight : QBoxLayout::TopToBottom;
    if (box->direction() == direction) return false;
    box->setDirection(direction);
    return true;
}

} // namespace

// The viewport's width is what the page has (the view's own resize comes before the viewport's).
bool ReleasePoolView::eventFilter(QObject* watched, QEvent* event)
{
    // A resize of the viewport, or a change in what the column's parts need (cards that arrive after
    // the placeholders), may change what fits across.
    if ((watched == page_->viewport() && event->type() == QEvent::Resize) ||
        (watched == page_->column() && event->type() == QEvent::LayoutRequest))
        fitToWidth();
    // The event is only observed; passing it on lets the viewport and the column handle it as
    // usual.
    return QWidget::eventFilter(watched, event);
}

void ReleasePoolView::fitToWidth()
{
    // These margins belong to the layout around the column and are lost to its content. With a
    // viewport of 1000, margins of 20 on each side and a column limited to 900, the content has
    // min(960, 900) = 900.
    const QMargins margins = page_->column()->parentWidget()->layout()->contentsMargins();
    const int available =
        std::min(page_->viewport()->width() - margins.left() - margins.right(), page_->column()->maximumWidth());
    // The phase cards first: they are part of what the body needs across.
    if (lay(phaseRow_, available)) phases_->updateGeometry();
    // The phase area's need now follows from the direction just chosen: stacked cards ask for the
    // widest card instead of the sum, which may let the summary card stay beside them.
    lay(body_, available);
    lay(headerRow_, available);
}

// Searched for at each call instead of being kept in a field, because `renderPhases` makes a new
// row whenever there is an error to show.
RPErrorRow* ReleasePoolView::phasesError() const { return phases_->findChild<RPErrorRow*>(); }

void ReleasePoolView::renderPhases()
{
    // The row is emptied and rebuilt on each call. An error takes precedence over phases the model
    // may still hold, and placeholders stand in while there is neither.
    clearLayout(phaseRow_);
    if (const auto& error = model_->phasesError()) {
        auto* card = new RPCard(18, false, phases_);
        auto* retry = new RPErrorRow(*error, card);
        card->stack()->addWidget(retry);
        connect(retry, &RPErrorRow::retry, model_, &ReleasePoolModel::load);
        phaseRow_->addWidget(card);
    } else if (const auto& phases = model_->phases()) {
        // Read once before the loop, so that all cards are judged at the same instant and two
        // neighbours cannot disagree about a date that passes meanwhile.
        const auto now = std::chrono::system_clock::now();
        for (std::size_t i = 0; i < phases->size(); ++i) {
            const int index = static_cast<int>(i);
            phaseRow_->addWidget(new PhaseCard(ReleasePoolTexts::phase((*phases)[i], index, now),
                                               ReleasePoolTexts::badgeColour(index), phases_),
                                 1, Qt::AlignTop);
        }
    } else {
        for (int i = 0; i < 3; ++i) phaseRow_->addWidget(new Skeleton(110, std::nullopt, phases_), 1);
    }
    // The new cards may need more or less width than what they replace. This also touches `body_`
    // and `headerRow_`, so both must exist before the first call.
    fitToWidth();
}

// Below the totals when a read summary stays on show; in the pie's place while none has been read.
void ReleasePoolView::placeSummaryError(ReleasePoolModel::SummaryArea area)
{
    const bool inPiesPlace = area == ReleasePoolModel::SummaryArea::error;
    pie_->setVisible(!inPiesPlace);
    QVBoxLayout* stack = summaryCard_->stack();
    // Index 0 means the row is in the pie's place. If it already stands where it belongs, the
    // layout is left alone, as `render` comes here on every change.
    if ((stack->indexOf(summaryError_) == 0) == inPiesPlace) return;
    stack->removeWidget(summaryError_);
    // The index is looked up after the removal, so it is correct for the shortened stack: with the
    // pie at 0 and the totals at 1 to 3, the row goes in at 4, ahead of the stretch. At the top it
    // needs no margin above it.
    stack->insertWidget(inPiesPlace ? 0 : stack->indexOf(totals_[2]) + 1, summaryError_);
    summaryError_->setContentsMargins(0, inPiesPlace ? 0 : Theme::ipx(12), 0, 0);
}

// Copies the model's whole state into the lasting widgets without asking what changed, so it can
// run at any time after construction. The phase cards are left to `renderPhases`.
void ReleasePoolView::render()
{
    const ReleasePoolModel& m = *model_;
    progress_->setProgress(m.progress());
    progress_->setRefreshing(m.loading());
    pie_->setSummary(m.summaryValue());
    placeSummaryError(m.summaryArea());
    const ReleasePoolTexts::Totals totals = m.totals();
    totals_[0]->setValue(totals.staked);
    totals_[1]->setValue(totals.sold);
    totals_[2]->setValue(totals.usd);
    summaryError_->setVisible(m.summaryError().has_value());
    // The text is written just for a present error; otherwise the row is hidden and its old
    // sentence does not show.
    if (m.summaryError()) summaryError_->message()->setText(*m.summaryError());

    infoSheet_->setPresented(m.showInfo());
    ViewAllSheet::sync(historySheet_, sheetId, m.viewAll(), [this](ViewAllKind kind) { return model_->history(kind); });
}

} // namespace kovra
