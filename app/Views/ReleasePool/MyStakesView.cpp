/*
 * Builds the page of the user's own stakes as a fixed tree of widgets and from then on only
 * refills it. The constructor makes the header, two error cards, two columns and two sheets, and
 * ties clicks to the model. Data runs in a circle: a click calls the model, MyStakesModel::changed
 * runs render(), and render() copies the model's state into the widgets. Only the chart and the
 * sheets' contents are made later, from render(), once the model has an address, a slot or a list
 * to show.
 */
#include "Views/ReleasePool/MyStakesView.hpp"

#include <QGridLayout>
#include <QHBoxLayout>
#include <QLabel>
#include <QPainter>
#include <QVBoxLayout>

#include "Kit/FlowLayout.hpp"
#include "Kit/ModalHost.hpp"
#include "Kit/PageKit.hpp"
#include "Kit/Paint.hpp"
#include "Kit/RPKit.hpp"
#include "Kit/Symbols.hpp"
#include "Kit/Theme.hpp"
#include "Views/ReleasePool/MyStakesModel.hpp"
#include "Views/ReleasePool/RPStakeProgress.hpp"
#include "Views/ReleasePool/SoldChartModel.hpp"
#include "Views/ReleasePool/SoldChartView.hpp"
#include "Views/ReleasePool/StakeSheet.hpp"
#include "Views/ReleasePool/StakeSheetModel.hpp"
#include "Views/ReleasePool/ViewAllModel.hpp"
#include "Views/ReleasePool/ViewAllSheet.hpp"

namespace kovra {

namespace {

// Serves as the history sheet's id; the stake sheet appends ":stake" and later the slot's name, so
// the two ids differ.
const QString sheetId = QStringLiteral("my-stakes");
// The index here is also the index into chips_: leftColumn() takes the dot's colour by it and
// render() the amount sold, so the order matters in both places and the count must stay three.
constexpr std::array<std::string_view, 3> chipDexes{"UNISWAP", "PANCAKESWAP", "RAYDIUM"};
// Runs parallel to the slot rows of rightColumn(): entry 0 tints the square of A, 1 that of B and
// 2 that of C.
constexpr std::array<const char*, 3> slotTones{"green-bg", "blue-bg", "orange-bg"};

// A rounded square of the tone at 14 % holding a symbol or a letter in the tone.
class ToneSquare : public QWidget {
public:
    // A symbol wins over a letter, so callers fill one and leave the other empty: the summary
    // cards pass a symbol, the slot rows a letter.
    ToneSquare(QColor colour, QString symbol, QString letter, QWidget* parent)
        : QWidget(parent), colour_(colour), symbol_(std::move(symbol)), letter_(std::move(letter))
    {
        setFixedSize(Theme::ipx(38), Theme::ipx(38));
    }

protected:
    void paintEvent(QPaintEvent*) override
    {
        QPainter painter(this);
        painter.setRenderHint(QPainter::Antialiasing);
        QColor fill = colour_;
        fill.setAlphaF(0.14);
        Paint::fillStroke(painter, Paint::rounded(rect(), Theme::px(10)), fill, Qt::transparent);
        if (!symbol_.isEmpty()) {
            const double size = Theme::px(16);
            // Asking for the pixmap at the widget's pixel ratio keeps the symbol sharp on dense
            // screens. The offset centres it: before scaling, 16 units in a square of 38 start at
            // (38 - 16) / 2 = 11.
            painter.drawPixmap(QPointF((width() - size) / 2, (height() - size) / 2),
                               Symbols::pixmap(symbol_, colour_, size, false, devicePixelRatioF()));
        } else {
            painter.setFont(Theme::font(15, Theme::Weight::bold));
            painter.setPen(colour_);
            painter.drawText(rect(), Qt::AlignCenter, letter_);
        }
    }

private:
    QColor colour_;
    QString symbol_;
    QString letter_;
};

// An exchange chip: a faint capsule with the exchange's dot and the amount sold there.
class Chip : public QAbstractButton {
public:
    Chip(QColor dot, QWidget* parent) : QAbstractButton(parent), dot_(dot)
    {
        setCursor(Qt::PointingHandCursor);
        setFont(Theme::font(11.5, Theme::Weight::medium));
    }
    QSize sizeHint() const override
    {
        const QFontMetricsF metrics(font());
        // Beside the text, 32 units are needed: the dot (6), the gap after it (6) and 10 of
        // padding at each end. paintEvent() puts the dot at 10 and the text at 10 + 6 + 6 = 22, so
        // the numbers in both methods have to change together. Rounding up keeps a fractional text
        // width from being cut.
        return QSize(static_cast<int>(std::ceil(metrics.horizontalAdvance(text()) + Theme::px(6 + 6 + 20))),
                     static_cast<int>(std::ceil(metrics.height() + Theme::px(8))));
    }

protected:
    void paintEvent(QPaintEvent*) override
    {
        QPainter painter(this);
        painter.setRenderHint(QPainter::Antialiasing);
        // A press doubles the white from 5 % to 10 %. QAbstractButton draws nothing itself, so
        // this is the chip's only press feedback.
        Paint::fillStroke(painter, Paint::capsule(rect()), Theme::white(isDown() ? 0.1 : 0.05), Qt::transparent);
        const double dot = Theme::px(6);
        const double x = Theme::px(10);
        painter.setBrush(dot_);
        painter.setPen(Qt::NoPen);
        painter.drawEllipse(QRectF(x, (height() - dot) / 2, dot, dot));
        painter.setFont(font());
        painter.setPen(Theme::textPrimary());
        painter.drawText(QRectF(x + dot + Theme::px(6), 0, width(), height()), Qt::AlignVCenter | Qt::AlignLeft, text());
    }

private:
    QColor dot_;
};

// A dot of an exchange's colour.
class Dot : public QWidget {
public:
    Dot(QColor colour, double size, QWidget* parent) : QWidget(parent), colour_(colour)
    {
        setFixedSize(Theme::ipx(size), Theme::ipx(size));
    }

protected:
    void paintEvent(QPaintEvent*) override
    {
        QPainter painter(this);
        painter.setRenderHint(QPainter::Antialiasing);
        painter.setBrush(colour_);
        painter.setPen(Qt::NoPen);
        painter.drawEllipse(rect());
    }

private:
    QColor colour_;
};

// A faint rounded panel in one colour.
class TintPanel : public QWidget {
public:
    TintPanel(QColor fill, QWidget* parent) : QWidget(parent), fill_(fill) {}

protected:
    void paintEvent(QPaintEvent*) override
    {
        QPainter painter(this);
        Paint::fillStroke(painter, Paint::rounded(rect(), Theme::px(10)), fill_, Qt::transparent);
    }

private:
    QColor fill_;
};

QLabel* secondary(const QString& text, double size, QWidget* parent)
{
    return makeLabel(text, Theme::font(size), Theme::textSecondary(), parent);
}

} // namespace

// The figure and the foot both start empty. setValue() fills the first; the owner adds its own
// links, chips or buttons to the second through foot().
SummaryCard::SummaryCard(const QString& icon, const QString& tone, const QString& label, QWidget* parent)
    : QWidget(parent)
{
    setMinimumHeight(Theme::ipx(110));
    auto* column = new QVBoxLayout(this);
    const int pad = Theme::ipx(14);
    column->setContentsMargins(pad, pad, pad, pad);
    column->setSpacing(Theme::ipx(12));
    auto* row = new QHBoxLayout;
    row->setSpacing(Theme::ipx(12));
    row->addWidget(new ToneSquare(Theme::Pool::tone(tone.toStdString()), icon, {}, this), 0, Qt::AlignTop);
    auto* texts = new QVBoxLayout;
    texts->setSpacing(Theme::ipx(2));
    value_ = makeLabel({}, Theme::font(17, Theme::Weight::bold), Theme::textPrimary(), this);
    texts->addWidget(value_);
    texts->addWidget(secondary(label, 12, this));
    row->addLayout(texts, 1);
    column->addLayout(row);
    foot_ = new QVBoxLayout;
    foot_->setSpacing(0);
    column->addLayout(foot_);
    // The stretch takes up spare height, so cards in one row keep their figures level at the top
    // although their feet differ in height.
    column->addStretch(1);
}

void SummaryCard::setValue(const QString& value)
{
    value_->setText(value);
    // Shrinks down to 70 % of its size before the text would be cut.
    QFont font = Theme::font(17, Theme::Weight::bold);
    // The part taken off is the padding on both sides (28), the tone square (38) and the gap
    // beside it (12), 78 in all before scaling; it has to follow the constructor's numbers. The
    // lower bound of 1 keeps the room positive on a card narrower than that.
    const int room = std::max(1, width() - Theme::ipx(14 * 2 + 38 + 12));
    // Tries 17, 16.5 and so on, and stops at the first size that fits. The limit is 17 * 0.7 =
    // 11.9, so 12 is the last size tried, and a text too wide even for that stays at 12.
    for (double size = 17; size > 17 * 0.7; size -= 0.5) {
        font = Theme::font(size, Theme::Weight::bold);
        if (QFontMetricsF(font).horizontalAdvance(value) <= room) break;
    }
    value_->setFont(font);
}

void SummaryCard::paintEvent(QPaintEvent*)
{
    QPainter painter(this);
    Paint::fillStrokeRounded(painter, rect(), Theme::px(16), Theme::Pool::card(), Theme::Pool::cardBorder());
}

ClaimButton::ClaimButton(QWidget* parent) : QAbstractButton(parent)
{
    setText(QStringLiteral("Claim USDT"));
    setCursor(Qt::PointingHandCursor);
    setFont(Theme::font(12.5, Theme::Weight::semibold));
}

// render() calls this on every model change, so an unchanged value returns early without a new
// layout or repaint. A real change needs updateGeometry() as well as update(), because sizeHint()
// is 18 units wider while a claim runs and the surrounding FlowLayout has to make room.
void ClaimButton::setClaiming(bool claiming)
{
    if (claiming_ == claiming) return;
    claiming_ = claiming;
    updateGeometry();
    update();
}

QSize ClaimButton::sizeHint() const
{
    const QFontMetricsF metrics(font());
    const double mark = claiming_ ? Theme::px(12 + 6) : 0;
    // The 28 is 14 of padding at each end, the same 14 at which paintEvent() starts drawing, and
    // mark is the same 12 + 6 by which it moves the text to the right.
    return QSize(static_cast<int>(std::ceil(metrics.horizontalAdvance(text()) + mark + Theme::px(28))),
                 static_cast<int>(std::ceil(metrics.height() + Theme::px(12))));
}

void ClaimButton::paintEvent(QPaintEvent*)
{
    QPainter painter(this);
    painter.setRenderHint(QPainter::Antialiasing);
    painter.setOpacity(isEnabled() ? 1.0 : 0.5);
    Paint::fillStroke(painter, Paint::capsule(rect()), Theme::Pool::orange(), Qt::transparent);
    double x = Theme::px(14);
    if (claiming_) {
        QPen pen(Qt::white, Theme::px(1.6));
        pen.setCapStyle(Qt::RoundCap);
        painter.setPen(pen);
        const double side = Theme::px(10);
        // Qt counts arc angles in sixteenths of a degree, anticlockwise from three o'clock.
        // Starting at 90 degrees and running for 270 leaves the upper right quarter of the ring
        // open.
        painter.drawArc(QRectF(x, (height() - side) / 2, side, side), 90 * 16, 270 * 16);
        x += Theme::px(12 + 6);
    }
    painter.setFont(font());
    painter.setPen(Qt::white);
    painter.drawText(QRectF(x, 0, width() - x, height()), Qt::AlignVCenter | Qt::AlignLeft, text());
}

StakeNowButton::StakeNowButton(QWidget* parent) : QAbstractButton(parent)
{
    setText(QStringLiteral("Stake Now"));
    setCursor(Qt::PointingHandCursor);
    setFont(Theme::font(12.5, Theme::Weight::semibold));
}

QSize StakeNowButton::sizeHint() const
{
    const QFontMetricsF metrics(font());
    // Room for the lock (12) and its gap (5) is counted in both states, so the button keeps its
    // width when a slot opens or closes, and the texts beside it do not shift.
    return QSize(static_cast<int>(std::ceil(metrics.horizontalAdvance(text()) + Theme::px(28 + 12 + 5))),
                 static_cast<int>(std::ceil(metrics.height() + Theme::px(12))));
}

void StakeNowButton::paintEvent(QPaintEvent*)
{
    QPainter painter(this);
    painter.setRenderHint(QPainter::Antialiasing);
    const bool on = isEnabled();
    QColor fill = on ? Theme::Pool::orange() : Theme::white(0.04);
    // Opacity is set for the orange alone. The disabled fill already carries its own 4 %, which a
    // setAlphaF() here would overwrite.
    if (on) fill.setAlphaF(isDown() ? 0.2 : 0.12);
    QColor outline = on ? Theme::Pool::orange() : Theme::border();
    if (on) outline.setAlphaF(0.3);
    // A stroke is centred on its path, so the path is drawn in by half a pixel to keep the outline
    // from being cut at the widget's edge.
    Paint::fillStroke(painter, Paint::capsule(QRectF(rect()).adjusted(0.5, 0.5, -0.5, -0.5)), fill, outline);
    const QColor ink = on ? Theme::Pool::orange() : Theme::textSecondary();
    const QFontMetricsF metrics(font());
    const double lock = on ? 0 : Theme::px(12 + 5);
    // Centres the lock and the text as one group. Without scaling, at a width of 120 and a text of
    // 60, a locked button puts the lock at (120 - 60 - 17) / 2 = 21.5 and the text at 38.5, while
    // an enabled one starts its text at 30.
    double x = (width() - metrics.horizontalAdvance(text()) - lock) / 2;
    if (!on) {
        const double size = Theme::px(12);
        painter.drawPixmap(QPointF(x, (height() - size) / 2),
                           Symbols::pixmap(QStringLiteral("lock"), ink, size, false, devicePixelRatioF()));
        x += lock;
    }
    painter.setFont(font());
    painter.setPen(ink);
    painter.drawText(QRectF(x, 0, width() - x, height()), Qt::AlignVCenter | Qt::AlignLeft, text());
}

MyStakesView::MyStakesView(MyStakesModel* model, bool preloaded, bool snapshot, QWidget* parent)
    : QWidget(parent), model_(model)
{
    setObjectName(QStringLiteral("myStakesView"));
    // Qt now deletes the model together with the view, so the caller must pass one made with new
    // and must not delete it afterwards.
    model_->setParent(this);
    auto* outer = new QVBoxLayout(this);
    outer->setContentsMargins(0, 0, 0, 0);
    page_ = new RPPage(snapshot, this);
    outer->addWidget(page_);
    // header() parents its widgets to page_->column(), so page_ has to exist before this call.
    page_->header()->addWidget(header());

    QWidget* column = page_->column();
    loadingLine_ = secondary(QStringLiteral("Loading your stakes…"), 13, column);
    loadingLine_->setAlignment(Qt::AlignCenter);
    loadingLine_->setContentsMargins(0, Theme::ipx(60), 0, Theme::ipx(60));
    page_->content()->addWidget(loadingLine_);

    // This card replaces the figures when the model reports error(). The second one, below, stands
    // above the figures when only loadError() is set. Both retry by running the whole load()
    // again.
    auto* errorCard = new RPCard(18, false, column);
    errorCard_ = errorCard;
    errorRow_ = new RPErrorRow({}, errorCard);
    errorCard->stack()->addWidget(errorRow_);
    page_->content()->addWidget(errorCard);
    connect(errorRow_, &RPErrorRow::retry, model_, &MyStakesModel::load);

    auto* loadErrorCard = new RPCard(14, false, column);
    loadErrorCard_ = loadErrorCard;
    loadErrorRow_ = new RPErrorRow({}, loadErrorCard);
    loadErrorCard->stack()->addWidget(loadErrorRow_);
    page_->content()->addWidget(loadErrorCard);
    connect(loadErrorRow_, &RPErrorRow::retry, model_, &MyStakesModel::load);

    figures_ = new QWidget(column);
    auto* pair = new QHBoxLayout(figures_);
    pair->setContentsMargins(0, 0, 0, 0);
    pair->setSpacing(Theme::ipx(18));
    // Stretch 1 against 0 gives the spare width to the left column, since the right one has a
    // fixed width. Only the left is aligned to the top; the right fills the full height, which
    // lets its daily card grow.
    pair->addWidget(leftColumn(figures_), 1, Qt::AlignTop);
    pair->addWidget(rightColumn(figures_), 0);
    page_->content()->addWidget(figures_);
    page_->content()->addStretch(1);

    // The factory given here yields a bare widget; render() hands the real content to present()
    // once a slot has been chosen.
    stakeSheet_ = new AppSheet(this, [] { return new QWidget; }, sheetId + ":stake");
    // Clears the slot in the model when the sheet goes away. If the model kept it, the next
    // render() would find a slot without a presented sheet and open the sheet again.
    connect(stakeSheet_, &AppSheet::presentedChanged, model_, [this](bool shown) {
        if (!shown) model_->closeStake();
    });
    historySheet_ = new AppSheet(this, [] { return new QWidget; }, sheetId);
    // Clears the chosen list in the same way, because render() passes viewAll() to
    // ViewAllSheet::sync() on every run.
    connect(historySheet_, &AppSheet::presentedChanged, model_, [this](bool shown) {
        if (!shown) model_->setViewAll(std::nullopt);
    });

    // The signal is connected before load() so that a change reported during loading is not
    // missed. The render() in between fills the widgets from what the model already holds, which
    // is all that a preloaded page has to show at first.
    connect(model_, &MyStakesModel::changed, this, &MyStakesView::render);
    render();
    if (!preloaded) model_->load();
}

QWidget* MyStakesView::header()
{
    auto* box = new QWidget(page_->column());
    auto* row = new QHBoxLayout(box);
    row->setContentsMargins(0, 0, 0, 0);
    row->setSpacing(Theme::ipx(14));
    back_ = new RPSymbolButton(QStringLiteral("arrow.left"), 18, true, QStringLiteral("Back"), box);
    row->addWidget(back_);
    title_ = makeLabel({}, Theme::font(22, Theme::Weight::bold), Theme::textPrimary(), box);
    row->addWidget(title_);
    row->addStretch(1);
    progress_ = new RPStakeProgress(false, box);
    row->addWidget(progress_);
    market_ = new RPPillButton(QStringLiteral("P2P"), QStringLiteral("repeat"), false, box);
    row->addWidget(market_);
    connect(back_, &QAbstractButton::clicked, model_, &MyStakesModel::back);
    connect(market_, &QAbstractButton::clicked, model_, &MyStakesModel::openMarket);
    return box;
}

QWidget* MyStakesView::leftColumn(QWidget* parent)
{
    auto* box = new QWidget(parent);
    auto* column = new QVBoxLayout(box);
    column->setContentsMargins(0, 0, 0, 0);
    column->setSpacing(Theme::ipx(14));
    auto* cards = new QHBoxLayout;
    cards->setSpacing(Theme::ipx(12));
    // The cards come first because the links, chips and claim button below are put into their
    // feet. Their indices are fixed: render() writes the staked amount to 0, the sold amount to 1
    // and the dollar value to 2.
    cards_[0] = new SummaryCard(QStringLiteral("chart.pie"), QStringLiteral("green-bg"), QStringLiteral("My Stakes"), box);
    cards_[1] = new SummaryCard(QStringLiteral("shippingbox"), QStringLiteral("blue-bg"), QStringLiteral("Total Ulvar Sold"), box);
    cards_[2] = new SummaryCard(QStringLiteral("dollarsign"), QStringLiteral("orange-bg"), QStringLiteral("Sold USD Value"), box);
    for (SummaryCard* card : cards_) cards->addWidget(card, 1);
    column->addLayout(cards);

    stakeHistory_ = new RPLinkButton(QStringLiteral("My Stake History"), cards_[0]);
    cards_[0]->foot()->addWidget(stakeHistory_, 0, Qt::AlignLeft);
    connect(stakeHistory_, &QAbstractButton::clicked, model_, [this] { model_->setViewAll(ViewAllKind::stakes); });

    auto* chipBox = new QWidget(cards_[1]);
    auto* flow = new FlowLayout(6, chipBox);
    for (std::size_t i = 0; i < chipDexes.size(); ++i) {
        auto* chip = new Chip(Theme::Pool::rgb(TesmoData::dexColor(chipDexes[i], 0)), chipBox);
        chips_[i] = chip;
        flow->addWidget(chip);
        // The lambda carries no index: whichever chip is clicked, the same list of releases opens,
        // not one narrowed to that exchange.
        connect(chip, &QAbstractButton::clicked, model_, [this] { model_->setViewAll(ViewAllKind::releases); });
    }
    cards_[1]->foot()->addWidget(chipBox);

    auto* claimBox = new QWidget(cards_[2]);
    auto* claimFlow = new FlowLayout(8, claimBox);
    claim_ = new ClaimButton(claimBox);
    claimFlow->addWidget(claim_);
    claimHistory_ = new RPLinkButton(QStringLiteral("View Claim History"), claimBox);
    claimFlow->addWidget(claimHistory_);
    cards_[2]->foot()->addWidget(claimBox);
    connect(claim_, &QAbstractButton::clicked, model_, &MyStakesModel::claim);
    connect(claimHistory_, &QAbstractButton::clicked, model_, [this] { model_->setViewAll(ViewAllKind::claims); });

    // Keeps the chart's place between the cards and the notice; it stays empty until render()
    // knows the account's address.
    chartSlot_ = new QVBoxLayout;
    chartSlot_->setContentsMargins(0, 0, 0, 0);
    column->addLayout(chartSlot_);

    auto* panel = new TintPanel(Theme::white(0.03), box);
    noticePanel_ = panel;
    auto* noticeColumn = new QVBoxLayout(panel);
    noticeColumn->setContentsMargins(Theme::ipx(12), Theme::ipx(10), Theme::ipx(12), Theme::ipx(10));
    notice_ = secondary({}, 12, panel);
    notice_->setWordWrap(true);
    // With the format fixed, Qt does not guess whether a notice is rich text, and any tags in it
    // appear as plain characters.
    notice_->setTextFormat(Qt::PlainText);
    noticeColumn->addWidget(notice_);
    column->addWidget(panel);
    column->addStretch(1);
    return box;
}

QWidget* MyStakesView::rightColumn(QWidget* parent)
{
    auto* box = new QWidget(parent);
    box->setFixedWidth(Theme::ipx(380));
    auto* column = new QVBoxLayout(box);
    column->setContentsMargins(0, 0, 0, 0);
    column->setSpacing(Theme::ipx(18));

    auto* balance = new RPCard(18, false, box);
    balance->stack()->addWidget(makeLabel(QStringLiteral("My Balance"), Theme::font(15, Theme::Weight::semibold),
                                          Theme::textPrimary(), balance));
    for (int i = 0; i < 3; ++i) {
        // Adds the index to the letter, so 0, 1 and 2 give A, B and C. The rows have to match the
        // order of stakeSlots(), which is read by the same index on a click and in render().
        const QString name = QString(QChar(u'A' + i));
        auto* row = new QHBoxLayout;
        row->setSpacing(Theme::ipx(12));
        row->addWidget(new ToneSquare(Theme::Pool::tone(slotTones[i]), {}, name, balance));
        auto* texts = new QVBoxLayout;
        texts->setSpacing(Theme::ipx(2));
        texts->addWidget(secondary(QStringLiteral("Available category ") + name, 12, balance));
        slotLimits_[i] = makeLabel({}, Theme::font(14, Theme::Weight::semibold), Theme::textPrimary(), balance);
        texts->addWidget(slotLimits_[i]);
        row->addLayout(texts, 1);
        stakeNow_[i] = new StakeNowButton(balance);
        row->addWidget(stakeNow_[i], 0, Qt::AlignVCenter);
        balance->stack()->addLayout(row);
        // Looks the slot up at the moment of the click, not when the button is built, so the
        // model's current row is opened. The index is captured by value because the loop variable
        // is gone by then.
        connect(stakeNow_[i], &QAbstractButton::clicked, model_, [this, i] { model_->openStake(model_->stakeSlots()[i]); });
    }
    // QColor takes its alpha as an integer from 0 to 255, so 6 % becomes 15.3 and is cut to 15.
    auto* warning = new TintPanel(QColor(251, 188, 5, static_cast<int>(0.06 * 255)), balance);
    auto* warningColumn = new QVBoxLayout(warning);
    warningColumn->setContentsMargins(Theme::ipx(12), Theme::ipx(10), Theme::ipx(12), Theme::ipx(10));
    warningColumn->setSpacing(Theme::ipx(4));
    warningColumn->addWidget(makeLabel(QStringLiteral("⚠️ Staking Eligibility & Wallet Address Tracking"),
                                       Theme::font(12.5, Theme::Weight::semibold), Theme::textPrimary(), warning));
    auto* tracking = secondary(
        QStringLiteral("The system only tracks the original wallet address where presale coins were received."), 12, warning);
    tracking->setWordWrap(true);
    warningColumn->addWidget(tracking);
    balance->stack()->addWidget(warning);
    column->addWidget(balance);

    auto* daily = new RPCard(18, true, box);
    auto* heading = new QHBoxLayout;
    heading->addWidget(makeLabel(QStringLiteral("Daily Ulvar Sold"), Theme::font(15, Theme::Weight::semibold),
                                 Theme::textPrimary(), daily));
    heading->addStretch(1);
    dailyAll_ = new RPLinkButton(QStringLiteral("View All"), daily);
    heading->addWidget(dailyAll_);
    daily->stack()->addLayout(heading);
    auto* grid = new QGridLayout;
    grid->setHorizontalSpacing(Theme::ipx(18));
    grid->setVerticalSpacing(Theme::ipx(10));
    grid->addWidget(makeLabel(QStringLiteral("Total Sold"), Theme::font(12, Theme::Weight::semibold), Theme::textSecondary(), daily), 0, 0);
    grid->addWidget(makeLabel(QStringLiteral("Platform"), Theme::font(12, Theme::Weight::semibold), Theme::textSecondary(), daily), 0, 1);
    // Row 0 holds the headings, so exchange i goes to row i + 1. daily_ has six entries, so
    // TesmoData::dailyDexes must not list more than six.
    for (std::size_t i = 0; i < TesmoData::dailyDexes.size(); ++i) {
        const int row = static_cast<int>(i) + 1;
        daily_[i] = makeLabel({}, Theme::font(13), Theme::textPrimary(), daily);
        grid->addWidget(daily_[i], row, 0);
        auto* platform = new QHBoxLayout;
        platform->setSpacing(Theme::ipx(6));
        platform->addWidget(new Dot(Theme::Pool::rgb(TesmoData::dexColor(TesmoData::dailyDexes[i], 0)), 7, daily));
        platform->addWidget(makeLabel(QString::fromStdString(TesmoData::dexLabel(TesmoData::dailyDexes[i])),
                                      Theme::font(13), Theme::textPrimary(), daily));
        platform->addStretch(1);
        grid->addLayout(platform, row, 1);
    }
    grid->setColumnStretch(1, 1);
    daily->stack()->addLayout(grid);
    daily->stack()->addStretch(1);
    column->addWidget(daily, 1);
    connect(dailyAll_, &QAbstractButton::clicked, model_, [this] { model_->setViewAll(ViewAllKind::releases); });
    return box;
}

// Copies the model's state without tracking what has changed, so it may run any number of times.
// The chart and the open stake sheet must survive such runs, so each is replaced only when its
// address or id differs.
void MyStakesView::render()
{
    const MyStakesModel& m = *model_;
    title_->setText(m.title());
    progress_->setVisible(m.summary().has_value());
    progress_->setProgress(m.progress());

    const bool loading = m.loading();
    loadingLine_->setVisible(loading);
    errorCard_->setVisible(!loading && m.error().has_value());
    if (m.error()) errorRow_->message()->setText(*m.error());
    // The page body has three exclusive states: loading hides the rest, then error() shows its
    // card alone, and otherwise the figures appear. An old error that is still set during a reload
    // therefore stays hidden behind the loading line.
    const bool figures = !loading && !m.error();
    figures_->setVisible(figures);
    loadErrorCard_->setVisible(figures && m.loadError().has_value());
    if (m.loadError()) loadErrorRow_->message()->setText(*m.loadError());

    cards_[0]->setValue(m.ulvarFigure("totalTokenStaked"));
    cards_[1]->setValue(m.ulvarFigure("totalTokenSold"));
    cards_[2]->setValue(m.usdFigure("totalSoldInUSD"));
    for (std::size_t i = 0; i < chipDexes.size(); ++i) {
        chips_[i]->setText(m.soldOn(chipDexes[i]));
        chips_[i]->updateGeometry();
        chips_[i]->setEnabled(m.historiesReady());
    }
    stakeHistory_->setEnabled(m.historiesReady());
    dailyAll_->setEnabled(m.historiesReady());
    claim_->setEnabled(m.claimEnabled());
    claim_->setClaiming(m.claiming());
    for (std::size_t i = 0; i < TesmoData::dailyDexes.size(); ++i) daily_[i]->setText(m.soldOn(TesmoData::dailyDexes[i]));
    // Read once for the whole loop. It has to return at least three rows, because the loop and the
    // button clicks index 0 to 2 without a check.
    const auto slotRows = m.stakeSlots();
    for (int i = 0; i < 3; ++i) {
        const Json limit(slotRows[i].max);
        // Without an eligibility answer the row shows the unread text, so that a missing limit is
        // not taken for a real number.
        slotLimits_[i]->setText(m.eligibility() ? QString::fromStdString(TesmoData::ulvar(&limit, 2))
                                                : QString::fromUtf8(ReleasePoolTexts::unread));
        stakeNow_[i]->setEnabled(slotRows[i].isActive && m.historiesReady());
    }
    noticePanel_->setVisible(m.notice().has_value());
    notice_->setText(m.notice().value_or(QString()));

    // The account's chart, once its address is known; a new address gets a new chart.
    if (m.address()) {
        const std::string address = m.address()->toStdString();
        // The address is stored on the chart itself as a dynamic property, so it cannot fall out
        // of step with the chart it describes. An unchanged address keeps the chart and its model.
        // Deleting the old chart also takes it out of chartSlot_; on the first run the pointer is
        // null and delete does nothing.
        if (!chart_ || chart_->property("address").toString() != *m.address()) {
            delete chart_;
            chart_ = new SoldChartView(new SoldChartModel(*m.host(), address), page_->column());
            chart_->setProperty("address", *m.address());
            chartSlot_->addWidget(chart_);
            // An ordinary page loads its chart at once; a snapshot page does so only if the stakes
            // model is not loading at that moment.
            if (!page_->snapshot() || !m.loading()) chart_->model().load();
        }
    }

    if (const auto& slot = m.stakeSlot(); slot && m.stakeSheet()) {
        const QString id = sheetId + ":stake:" + QString::fromStdString(slot->name);
        // The id ends in the slot's name, so a slot named B gives "my-stakes:stake:B". Another
        // render() for the same slot leaves the open sheet alone, while a different slot changes
        // the id and presents new content.
        if (!stakeSheet_->isPresented() || stakeSheet_->id() != id) {
            StakeSheetModel* sheetModel = m.stakeSheet();
            stakeSheet_->setId(id);
            stakeSheet_->present([this, sheetModel]() -> QWidget* {
                auto* sheet = new StakeSheet(sheetModel);
                // Closing goes through the model instead of straight to stakeSheet_: once the
                // model has no slot, render() takes the branch below and dismisses the sheet.
                connect(sheet, &StakeSheet::closed, model_, &MyStakesModel::closeStake);
                // The balance is requested as the sheet widget is made, so later renders that
                // leave the sheet open do not request it again.
                sheetModel->loadBalance();
                return sheet;
            });
        }
    } else if (stakeSheet_->isPresented()) {
        stakeSheet_->dismiss();
    }

    ViewAllSheet::sync(historySheet_, sheetId, m.viewAll(), [this](ViewAllKind kind) { return model_->history(kind); });
}

} // namespace kovra
