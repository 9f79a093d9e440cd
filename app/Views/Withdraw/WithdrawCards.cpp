/*
 * Builds and paints the parts of a withdrawal page: the status card of an intent, the banner for
 * an earlier request, the amount card, a status circle and the review button. The intent card and
 * the banner turn a JSON record into labels once, while they are constructed. The amount card
 * works as a loop instead: typing and presets leave it as signals, and setInputs brings in the
 * state that its labels, bar and dimming show. Links of the intent card open through
 * openWithdrawalLink, which accepts web addresses only.
 */
#include "Views/Withdraw/WithdrawCards.hpp"

#include <algorithm>
#include <cmath>

#include <QDesktopServices>
#include <QEvent>
#include <QGraphicsDropShadowEffect>
#include <QGraphicsOpacityEffect>
#include <QGridLayout>
#include <QHBoxLayout>
#include <QPainter>
#include <QPushButton>
#include <QUrl>
#include <QVBoxLayout>

#include "Encoding/JS.hpp"
#include "Encoding/TextCase.hpp"
#include "Kit/PageKit.hpp"
#include "Kit/Paint.hpp"
#include "Kit/Spinner.hpp"
#include "Kit/Symbols.hpp"
#include "Kit/Theme.hpp"
#include "Vantri/VantriWithdraw.hpp"
#include "Wallet/WalletTexts.hpp"

namespace kovra {

namespace C = VantriWithdrawCapital;
namespace W = VantriWithdraw;

namespace {

QString q(const std::string& text)
{
    return QString::fromStdString(text);
}

// Replaces the colour's own alpha rather than scaling it. The colour is taken by value, so the
// caller's copy keeps its opacity. The opacity runs from 0 to 1.
QColor alpha(QColor colour, double opacity)
{
    colour.setAlphaF(static_cast<float>(opacity));
    return colour;
}

// Reads a field as text, with the fallback for a null object, a missing key or a value that is not
// truthy. An empty string therefore gives the fallback too: a record whose "destination_token" is
// "" reads as "USDT" in buildTarget.
std::string text(const Json* object, std::string_view key, const char* fallback)
{
    const Json* value = object ? object->find(key) : nullptr;
    return JS::truthy(value) ? JS::string(value) : std::string(fallback);
}

// Turns NaN and infinity into 0, so that a value that is no number can be compared and formatted
// by the callers without a check of their own.
double finiteNumber(const Json* value)
{
    const double number = JS::number(value);
    return std::isfinite(number) ? number : 0;
}

QLabel* label(const QString& content, const QFont& font, const QColor& colour, QWidget* parent)
{
    QLabel* out = makeLabel(content, font, colour, parent);
    // Record values such as token names and hashes end up in these labels. Left to its automatic
    // format, a QLabel would read text that looks like markup as rich text; plain text shows it
    // character by character.
    out->setTextFormat(Qt::PlainText);
    return out;
}

// How a phase is shown: its wording, the colour of that wording, and the tint from which the
// card's own two colours are made at lower opacity.
struct Look {
    QString label;
    QColor text;
    QColor tint;
};

Look lookOf(W::Phase phase)
{
    switch (phase) {
    case W::Phase::delivered: return {QStringLiteral("Delivered"), QColor(167, 243, 197), Theme::Portal::green()};
    case W::Phase::partial: return {QStringLiteral("Partially delivered"), QColor(255, 180, 130), Theme::Portal::orange()};
    case W::Phase::failed: return {QStringLiteral("Failed"), QColor(252, 165, 165), Theme::Portal::red()};
    case W::Phase::review: return {QStringLiteral("Under review"), QColor(253, 224, 71), QColor(234, 179, 8)};
    // The default takes in processing and any phase without a case above, so a phase added later
    // shows as processing until it gets its own case.
    default: return {QStringLiteral("●  Processing"), QColor(184, 207, 255), QColor(79, 134, 255)};
    }
}

// The legs that are records, in their order.
std::vector<const Json*> legsOf(const Json& record)
{
    // The pointers lead into the record and own nothing: the record must outlive them and must not
    // change while they are used. Entries that are not objects are left out, and a missing or
    // non-array "legs" gives an empty list.
    std::vector<const Json*> legs;
    if (const Json* list = record.find("legs"); list && list->array())
        for (const Json& leg : *list->array())
            if (leg.object()) legs.push_back(&leg);
    return legs;
}

} // namespace

// The same plain-text label as the helper above, but outside the unnamed namespace, so that other
// sources can use it.
QLabel* plainLabel(const QString& text, const QFont& font, const QColor& colour, QWidget* parent)
{
    QLabel* label = makeLabel(text, font, colour, parent);
    label->setTextFormat(Qt::PlainText);
    return label;
}

bool openWithdrawalLink(const QString& link)
{
    const QUrl url(link);
    const QString scheme = url.scheme().toLower();
    if (!url.isValid() || url.host().isEmpty() || (scheme != QLatin1String("http") && scheme != QLatin1String("https")))
        return false;
    return QDesktopServices::openUrl(url);
}

// A button that looks like an underlined link. The visible text may be shortened, as buildTransfer
// does with a hash, so the tool tip carries the whole link. The result of opening is not reported
// to anyone.
LinkButton::LinkButton(const QString& text, const QString& link, const QFont& font, const QColor& colour, QWidget* parent)
    : QAbstractButton(parent), link_(link), colour_(colour)
{
    setText(text);
    QFont underlined = font;
    underlined.setUnderline(true);
    setFont(underlined);
    setCursor(Qt::PointingHandCursor);
    setToolTip(link);
    connect(this, &QAbstractButton::clicked, this, [this] { openWithdrawalLink(link_); });
}

// Measured with the button's own underlined font, which is why the constructor sets the font on
// the widget itself. The 2 extra pixels leave a little room beside the last glyph.
QSize LinkButton::sizeHint() const
{
    const QFontMetrics metrics(font());
    return {metrics.horizontalAdvance(text()) + 2, metrics.height()};
}

// QAbstractButton leaves painting to its subclasses, so the text is drawn here by hand, without
// any frame, hover or pressed look.
void LinkButton::paintEvent(QPaintEvent*)
{
    QPainter painter(this);
    painter.setFont(font());
    painter.setPen(colour_);
    painter.drawText(rect(), Qt::AlignLeft | Qt::AlignVCenter, text());
}

// Lays the card out from top to bottom in one pass: header, target line, waiting note, transfer,
// legs. The last three appear only when the record calls for them, and each brings its own spacing
// so that an absent part leaves no gap.
IntentStatusCard::IntentStatusCard(const JsonObject& intent, QWidget* parent)
    : DepositCard(14, QColor(), QColor(), parent)
{
    const Json record(intent);
    const Look look = lookOf(W::phase(&record));
    // The base is constructed with empty colours because the tint depends on the phase, which is
    // known only after the record has been read.
    setColours(alpha(look.tint, 0.10), alpha(look.tint, 0.5));
    auto* column = new QVBoxLayout(this);
    column->setContentsMargins(Theme::ipx(20), Theme::ipx(16), Theme::ipx(20), Theme::ipx(16));
    column->setSpacing(0);
    column->addLayout(buildHeader(record, look.label, look.text));
    column->addSpacing(Theme::ipx(10));
    column->addWidget(buildTarget(record));
    column->addSpacing(Theme::ipx(8));
    // The portal counts a withdrawal once it is paid out.
    if (W::phase(&record) == W::Phase::processing) {
        // Made only in the processing phase; a later reader of waiting_ has to reckon with a card
        // that has no such note.
        waiting_ = label(QStringLiteral("Available and the portfolio's holdings still include this withdrawal until it is delivered."),
                         Theme::font(12), Theme::Portal::text3(), this);
        waiting_->setWordWrap(true);
        column->addWidget(waiting_);
        column->addSpacing(Theme::ipx(8));
    }

    // These pointers lead into the local record, so they are good only until the constructor ends.
    // The leg cards copy what they need into labels and links; only the count is kept.
    const std::vector<const Json*> legs = legsOf(record);
    legCount_ = static_cast<int>(legs.size());
    const Json* hash = record.find("final_payout_tx_hash");
    if (JS::truthy(hash)) {
        column->addLayout(buildTransfer(record, hash, look.text));
        // The gap belongs between the transfer and the legs, so it is added only when legs follow.
        if (!legs.empty()) column->addSpacing(Theme::ipx(12));
    }
    if (!legs.empty()) column->addLayout(buildLegs(legs));
}

// The status and the intent's short id.
QLayout* IntentStatusCard::buildHeader(const Json& record, const QString& status, const QColor& colour)
{
    // The layout is created without a parent and gets one when the constructor adds it to the
    // column. The labels are given the card as parent directly, so they belong to it from the
    // start.
    auto* header = new QHBoxLayout;
    status_ = label(status, Theme::font(15, Theme::Weight::bold), colour, this);
    status_->setObjectName(QStringLiteral("intentStatus"));
    header->addWidget(status_);
    header->addStretch(1);
    const std::string id = text(&record, "intent_id", "");
    const QString shortId = q(id).left(8) + QStringLiteral("…");
    header->addWidget(label(shortId, Theme::monoFont(12), Theme::Portal::text2(), this));
    return header;
}

// "Target $… → USDT on BSC", and what was delivered once there is a payout.
QWidget* IntentStatusCard::buildTarget(const Json& record)
{
    const std::string token = text(&record, "destination_token", "USDT");
    const std::string chain = text(&record, "destination_chain", "bsc");
    target_ = new QWidget(this);
    target_->setObjectName(QStringLiteral("intentTarget"));
    // The sentence is split into several labels because its amounts are bold and its other words
    // are not. The zero spacing lets the parts read as one line, so the blanks between words are
    // part of the label texts.
    auto* line = new QHBoxLayout(target_);
    line->setContentsMargins(0, 0, 0, 0);
    line->setSpacing(0);
    const QFont small = Theme::font(13);
    const QFont bold = Theme::font(13, Theme::Weight::bold);
    line->addWidget(label(QStringLiteral("Target "), small, Theme::Portal::text2(), target_));
    line->addWidget(label(q(W::money(finiteNumber(record.find("target_amount_usdt")), false)), bold, Theme::Portal::text(), target_));
    line->addWidget(label(QStringLiteral(" → ") + q(token) + QStringLiteral(" on ") + q(TextCase::upper(chain)), small,
                          Theme::Portal::text2(), target_));
    const Json* payout = record.find("final_payout_usdt");
    // "Delivered" appears only for a payout above zero. A missing, null, zero or unreadable payout
    // leaves just the target, whatever phase the record is in.
    if (payout && !payout->isNull() && finiteNumber(payout) > 0) {
        line->addWidget(label(QStringLiteral("  ·  Delivered "), small, Theme::Portal::text2(), target_));
        line->addWidget(label(q(W::money(finiteNumber(payout), false)) + QStringLiteral(" ") + q(token), bold, Theme::Portal::text(), target_));
    }
    line->addStretch(1);
    return target_;
}

// The payout transaction: a link to the explorer where the chain has one, else the whole hash.
QLayout* IntentStatusCard::buildTransfer(const Json& record, const Json* hash, const QColor& linkColour)
{
    // The same "bsc" fallback as in buildTarget, so that the link and the chain named above it
    // agree when the record names no chain.
    const std::string chain = text(&record, "destination_chain", "bsc");
    auto* transfer = new QHBoxLayout;
    transfer->setSpacing(0);
    transfer->addWidget(label(QStringLiteral("User-facing transfer: "), Theme::font(12), Theme::Portal::text2(), this));
    const std::string full = JS::string(hash);
    const Json chainValue(chain);
    if (auto link = C::explorerTxLink(&chainValue, hash)) {
        // Only the shown text is shortened: a hash of 66 characters appears as its first 10, "…"
        // and its last 6. The link is built from the full hash.
        const QString shown = q(full).left(10) + QStringLiteral("…") + q(full).right(6);
        transfer->addWidget(new LinkButton(shown, q(*link), Theme::monoFont(12), linkColour, this));
    } else {
        transfer->addWidget(label(q(full), Theme::monoFont(12), Theme::Portal::text2(), this));
    }
    transfer->addStretch(1);
    return transfer;
}

// The legs two to a row.
QLayout* IntentStatusCard::buildLegs(const std::vector<const Json*>& legs)
{
    // Legs fill the grid row by row: index 0 goes to row 0, column 0, index 1 to row 0, column 1,
    // and index 2 to row 1, column 0.
    auto* grid = new QGridLayout;
    grid->setHorizontalSpacing(Theme::ipx(8));
    grid->setVerticalSpacing(Theme::ipx(8));
    for (std::size_t i = 0; i < legs.size(); ++i)
        grid->addWidget(buildLegCard(legs[i]), static_cast<int>(i / 2), static_cast<int>(i % 2));
    // Equal stretch keeps both columns the same width whatever their texts, and keeps the second
    // column's space when an odd leg stands alone in the last row.
    grid->setColumnStretch(0, 1);
    grid->setColumnStretch(1, 1);
    return grid;
}

// A leg: its source chain marked settled or not, its token with the expected payout, and its
// payout and bridge links.
QWidget* IntentStatusCard::buildLegCard(const Json* leg)
{
    auto* card = new DepositCard(10, Theme::white(0.03), Theme::white(0.08), this);
    auto* lines = new QVBoxLayout(card);
    lines->setContentsMargins(Theme::ipx(12), Theme::ipx(10), Theme::ipx(12), Theme::ipx(10));
    lines->setSpacing(Theme::ipx(4));
    // Settlement is decided by W::legSettled for each leg on its own, so a card can show settled
    // and unsettled legs side by side. It picks both the mark and the colour.
    const bool settled = W::legSettled(leg);
    const QString mark = settled ? QStringLiteral("✓ ") : QStringLiteral("● ");
    lines->addWidget(label(mark + q(TextCase::upper(text(leg, "source_chain", ""))), Theme::font(12, Theme::Weight::semibold),
                           settled ? QColor(167, 243, 197) : QColor(184, 207, 255), card));
    QString amount = q(text(leg, "source_token_symbol", ""));
    const Json* expected = leg->find("expected_payout_source_usdt");
    // Only a missing or null amount is left out. An explicit 0 is still shown as an amount, unlike
    // the payout in buildTarget, which has to be above zero.
    if (expected && !expected->isNull())
        amount += QStringLiteral(" · $") + q(WalletTokens::fixed(finiteNumber(expected), 2));
    lines->addWidget(label(amount, Theme::font(12), Theme::Portal::text2(), card));
    // Both links use the leg's source chain, not the destination chain that buildTransfer uses for
    // the final payout. Without a link for either transaction the row is not added at all.
    const Json* source = leg->find("source_chain");
    auto payoutLink = C::explorerTxLink(source, leg->find("claim_tx_hash"));
    auto bridgeLink = C::explorerTxLink(source, leg->find("bridge_tx_hash"));
    if (payoutLink || bridgeLink) {
        auto* links = new QHBoxLayout;
        links->setSpacing(Theme::ipx(8));
        if (payoutLink) links->addWidget(new LinkButton(QStringLiteral("payout"), q(*payoutLink), Theme::monoFont(11), Theme::Portal::text2(), card));
        if (bridgeLink) links->addWidget(new LinkButton(QStringLiteral("bridge"), q(*bridgeLink), Theme::monoFont(11), Theme::Portal::text2(), card));
        links->addStretch(1);
        lines->addLayout(links);
    }
    return card;
}

// Joins the target line's labels back into one sentence, such as "Target $… → USDT on BSC". It
// relies on the labels being direct children of target_, created in reading order; nesting one in
// another widget would drop it from the text.
QString IntentStatusCard::targetText() const
{
    QString out;
    for (QLabel* part : target_->findChildren<QLabel*>(QString(), Qt::FindDirectChildrenOnly)) out += part->text();
    return out;
}

// The search goes through all levels of children, because the transfer link belongs to the card
// itself while payout and bridge links belong to the leg cards inside it.
std::vector<LinkButton*> IntentStatusCard::links() const
{
    const auto found = findChildren<LinkButton*>();
    return {found.begin(), found.end()};
}

// One flag, "is_claimable", decides between the two forms: green with a ready title, or orange
// with the remaining cooldown in the title. The cooldown field is read only in the second form.
PendingRequestBanner::PendingRequestBanner(const JsonObject& status, QWidget* parent) : DepositCard(16, QColor(), QColor(), parent)
{
    const Json record(status);
    const bool claimable = JS::truthy(record.find("is_claimable"));
    const QColor accent = claimable ? Theme::Portal::green() : Theme::Portal::orange();
    setColours(alpha(accent, 0.07), alpha(accent, 0.35));
    auto* column = new QVBoxLayout(this);
    column->setContentsMargins(Theme::ipx(22), Theme::ipx(18), Theme::ipx(22), Theme::ipx(18));
    column->setSpacing(Theme::ipx(8));
    const QString title = claimable ? QStringLiteral("Withdrawal ready to claim")
                                    : QStringLiteral("Cooldown: ") + q(C::fmtCooldown(finiteNumber(record.find("cooldown_remaining_sec")))) +
                                          QStringLiteral(" remaining");
    title_ = label(title, Theme::font(14, Theme::Weight::semibold), claimable ? Theme::Portal::green() : Theme::Portal::orange2(), this);
    column->addWidget(title_);
    // The formatted share count is preferred and the plain field stands in when it is absent. A
    // count that is missing, unreadable or zero drops the "shares locked" sentence, and the body
    // then starts with the second one.
    const double shares = finiteNumber(JS::coalesce({record.find("shares_locked_formatted"), record.find("shares_locked")}));
    QString body;
    if (shares > 0) body = q(WalletTokens::fixed(shares, 4)) + QStringLiteral(" shares locked. ");
    body += QStringLiteral("You have an earlier on-chain withdrawal request in progress.");
    body_ = label(body, Theme::font(13), Theme::Portal::text3(), this);
    body_->setWordWrap(true);
    column->addWidget(body_);
}

// Builds the whole card empty. The amounts, colours and footer text come with setInputs, which
// relies on every widget the build methods create here.
WithdrawAmountCard::WithdrawAmountCard(QWidget* parent) : DepositCard(20, Theme::Portal::surface(), Theme::Portal::line(), parent)
{
    auto* column = new QVBoxLayout(this);
    column->setContentsMargins(Theme::ipx(30), Theme::ipx(26), Theme::ipx(30), Theme::ipx(22));
    column->setSpacing(0);
    column->addLayout(buildHeader());
    column->addSpacing(Theme::ipx(14));
    column->addLayout(buildInput());
    column->addSpacing(Theme::ipx(16));
    // An empty widget that only reserves the bar's place in the column. paintEvent reads its
    // geometry and draws the track and the fill there, on the card itself.
    bar_ = new QWidget(this);
    bar_->setFixedHeight(Theme::ipx(4));
    column->addWidget(bar_);
    column->addSpacing(Theme::ipx(12));
    column->addLayout(buildFooter());
    // textEdited fires for the user's edits and not for setText, so putting the cleaned text back
    // here does not run this handler again, and neither does setInputs. The connection has to come
    // after buildInput, which creates the field.
    connect(field_, &QLineEdit::textEdited, this, [this](const QString& typed) {
        const QString clean = q(C::sanitize(typed.toStdString()));
        // Writing back only a changed text matters because setText moves the cursor to the end; an
        // edit in the middle of a valid amount keeps its place.
        if (clean != typed) field_->setText(clean);
        emit amountEdited(clean);
    });
}

// "Withdraw amount" and what is available.
QLayout* WithdrawAmountCard::buildHeader()
{
    auto* header = new QHBoxLayout;
    header->addWidget(label(QStringLiteral("Withdraw amount"), Theme::font(13), Theme::Portal::text2(), this));
    header->addStretch(1);
    header->addWidget(label(QStringLiteral("Available "), Theme::font(12.5), Theme::Portal::text3(), this));
    available_ = label({}, Theme::monoFont(12.5), Theme::Portal::text2(), this);
    available_->setObjectName(QStringLiteral("availableAmount"));
    header->addWidget(available_);
    return header;
}

// "$", the field (or its still text in pictures) and the token's badge.
QLayout* WithdrawAmountCard::buildInput()
{
    auto* input = new QHBoxLayout;
    input->setSpacing(Theme::ipx(8));
    input->addWidget(label(QStringLiteral("$"), Theme::monoFont(60), Theme::Portal::text3(), this));
    field_ = new QLineEdit(this);
    field_->setObjectName(QStringLiteral("withdrawAmount"));
    field_->setPlaceholderText(QStringLiteral("0.00"));
    field_->setFrame(false);
    field_->setFont(Theme::monoFont(60, Theme::Weight::medium));
    field_->setMaxLength(24);
    field_->setStyleSheet(QStringLiteral("background: transparent;"));
    input->addWidget(field_, 1);
    // Takes the field's place in a snapshot, with the same font and stretch. Both sit in the row,
    // but setInputs shows just one of them, and a hidden widget takes no room in a layout.
    snapshotText_ = label({}, Theme::monoFont(60, Theme::Weight::medium), Theme::Portal::text3(), this);
    input->addWidget(snapshotText_, 1);
    input->addSpacing(Theme::ipx(12));
    input->addWidget(buildTokenBadge(), 0, Qt::AlignVCenter);
    return input;
}

// The USDT coin with "Receive on BSC".
QWidget* WithdrawAmountCard::buildTokenBadge()
{
    auto* badge = new DepositCard(18, Theme::white(0.02), Theme::Portal::line(), this);
    auto* badgeRow = new QHBoxLayout(badge);
    badgeRow->setContentsMargins(Theme::ipx(10), Theme::ipx(8), Theme::ipx(14), Theme::ipx(8));
    badgeRow->setSpacing(Theme::ipx(10));
    auto* coin = label(QStringLiteral("U"), Theme::font(11, Theme::Weight::bold), Qt::white, badge);
    coin->setAlignment(Qt::AlignCenter);
    coin->setFixedSize(Theme::ipx(22), Theme::ipx(22));
    // The radius is half of the coin's side, 11 against 22, which makes the square label a circle.
    coin->setStyleSheet(QStringLiteral("background: rgb(38,161,123); border-radius: %1px;").arg(Theme::ipx(11)));
    badgeRow->addWidget(coin);
    auto* names = new QVBoxLayout;
    names->setSpacing(0);
    names->addWidget(label(QStringLiteral("USDT"), Theme::font(13, Theme::Weight::semibold), Theme::Portal::text(), badge));
    names->addWidget(label(QStringLiteral("Receive on BSC"), Theme::font(10, Theme::Weight::medium), Theme::Portal::text3(), badge));
    badgeRow->addLayout(names);
    return badge;
}

// The share of what is available, and the presets.
QLayout* WithdrawAmountCard::buildFooter()
{
    auto* footer = new QHBoxLayout;
    footer_ = label({}, Theme::font(11.5), Theme::Portal::text3(), this);
    footer_->setObjectName(QStringLiteral("amountFooter"));
    footer->addWidget(footer_);
    footer->addStretch(1);
    const std::pair<const char*, C::Preset> presets[] = {
        {"25%", C::Preset::of(25)}, {"50%", C::Preset::of(50)}, {"75%", C::Preset::of(75)}, {"MAX", C::Preset::all()}};
    for (const auto& [name, preset] : presets) {
        auto* button = new QPushButton(QString::fromUtf8(name), this);
        button->setFont(Theme::font(12, Theme::Weight::medium));
        button->setCursor(Qt::PointingHandCursor);
        button->setStyleSheet(QStringLiteral("QPushButton { color: rgb(165,174,189); background: transparent; border: 1px solid "
                                             "rgba(255,255,255,28); border-radius: %1px; padding: %2px %3px; }")
                                  .arg(Theme::ipx(6))
                                  .arg(Theme::ipx(5))
                                  .arg(Theme::ipx(11)));
        // The handler runs long after this method has returned, when the presets array is gone, so
        // it captures a copy. The copy also gives the lambda an ordinary variable instead of a
        // structured binding.
        const C::Preset chosen = preset;
        connect(button, &QPushButton::clicked, this, [this, chosen] {
            // Checks inputs_ at the moment of the click, so a press counts by the latest state
            // given to setInputs rather than by the state at construction.
            if (!inputs_.disabled) emit presetPressed(chosen);
        });
        footer->addWidget(button);
        presets_.push_back(button);
    }
    return footer;
}

// Finds a preset by its exact button text, "25%", "50%", "75%" or "MAX", and returns null for any
// other name. Changing a button's text therefore changes the name it is found by.
QAbstractButton* WithdrawAmountCard::preset(const QString& name) const
{
    for (QAbstractButton* button : presets_)
        if (button->text() == name) return button;
    return nullptr;
}

// Brings the whole card in line with one state and keeps that state for paintEvent and the preset
// handlers. It can be called repeatedly: each part is set from the inputs alone, and no signal of
// this card is emitted. Whether the amount exceeds the balance is taken from the inputs, not
// worked out here.
void WithdrawAmountCard::setInputs(const Inputs& inputs)
{
    inputs_ = inputs;
    setColours(Theme::Portal::surface(), inputs.overBalance ? alpha(Theme::Portal::red(), 0.35) : Theme::Portal::line());
    available_->setText(q(W::money(inputs.available, false)));
    const Json typed(inputs.amount.toStdString());
    const double value = JS::number(&typed);
    // The fill is a percentage: 50 of 200 available gives 25, and 300 of 200 gives 150, which is
    // capped at 100 so that the bar stays within its track. Nothing available gives 0 and avoids a
    // division by zero, and an unreadable amount also counts as 0.
    fill_ = inputs.available > 0 ? std::min(100.0, (std::isfinite(value) ? value : 0) / inputs.available * 100) : 0;
    field_->setVisible(!inputs.snapshot);
    snapshotText_->setVisible(inputs.snapshot);
    // While the user types, the amount usually equals the field's text already. Setting it anyway
    // would throw the cursor to the end at each keystroke.
    if (field_->text() != inputs.amount) field_->setText(inputs.amount);
    field_->setReadOnly(inputs.disabled);
    const QColor colour = inputs.overBalance ? Theme::Portal::red() : Theme::Portal::text();
    QPalette palette = field_->palette();
    palette.setColor(QPalette::Text, colour);
    palette.setColor(QPalette::PlaceholderText, Theme::Portal::text3());
    field_->setPalette(palette);
    // A label has no placeholder, so the still text imitates the field's: "0.00" in the
    // placeholder's colour while the amount is empty.
    snapshotText_->setText(inputs.amount.isEmpty() ? QStringLiteral("0.00") : inputs.amount);
    QPalette still = snapshotText_->palette();
    still.setColor(QPalette::WindowText, inputs.amount.isEmpty() ? Theme::Portal::text3() : colour);
    snapshotText_->setPalette(still);
    footer_->setText(inputs.overBalance ? QStringLiteral("Exceeds available balance")
                                        : q(WalletTokens::fixed(fill_, 0)) + QStringLiteral("% of available"));
    QPalette foot = footer_->palette();
    foot.setColor(QPalette::WindowText, inputs.overBalance ? Theme::Portal::red() : Theme::Portal::text3());
    footer_->setPalette(foot);
    for (QAbstractButton* button : presets_) button->setEnabled(!inputs.disabled);
    // The whole card dims while it takes no input.
    auto* dim = qobject_cast<QGraphicsOpacityEffect*>(graphicsEffect());
    if (inputs.disabled && !dim) {
        // The effect is created once and found again through graphicsEffect on later calls, so
        // repeated calls with the same disabled state change nothing. The card owns it, and
        // setting a null effect below deletes it.
        dim = new QGraphicsOpacityEffect(this);
        dim->setOpacity(0.55);
        setGraphicsEffect(dim);
    } else if (!inputs.disabled && dim) {
        setGraphicsEffect(nullptr);
    }
    // The bar's fill and colour are painted by hand and no child widget's change redraws them, so
    // the card asks for a repaint itself.
    update();
}

// Paints the box first and the bar over it. The track spans the whole of bar_; the fill covers its
// share, so a track 400 wide at 25 percent gets 100. At 0 no fill is drawn.
void WithdrawAmountCard::paintEvent(QPaintEvent*)
{
    QPainter painter(this);
    paintBox(painter);
    const QRectF bar = QRectF(bar_->geometry());
    const double radius = bar.height() / 2;
    Paint::fillStrokeRounded(painter, bar, radius, Theme::white(0.05), Qt::transparent);
    if (fill_ > 0) {
        QRectF filled = bar;
        filled.setWidth(bar.width() * fill_ / 100);
        Paint::fillStrokeRounded(painter, filled, radius, inputs_.overBalance ? Theme::Portal::red() : Theme::Portal::orange2(), Qt::transparent);
    }
}

StatusCircle::StatusCircle(bool done, bool error, QWidget* parent) : QWidget(parent)
{
    setFixedSize(Theme::ipx(60), Theme::ipx(60));
    // The spinner and the fixed size must both exist before setState, which centres the one within
    // the other.
    spinner_ = new Spinner(Theme::Portal::orange(), 26, Spinner::Look::Activity, this);
    setState(done, error);
}

QSize StatusCircle::sizeHint() const
{
    return {Theme::ipx(60), Theme::ipx(60)};
}

// Error wins over done when both are set, in the colour as well as in the symbol. The spinner
// shows only when neither is set, that is, while the work goes on.
void StatusCircle::setState(bool done, bool error)
{
    done_ = done;
    error_ = error;
    spinner_->setVisible(!done && !error);
    spinner_->move((width() - spinner_->width()) / 2, (height() - spinner_->height()) / 2);
    update();
}

void StatusCircle::paintEvent(QPaintEvent*)
{
    QPainter painter(this);
    painter.setRenderHint(QPainter::Antialiasing);
    const QColor tint = error_ ? Theme::Portal::red() : done_ ? Theme::Portal::positive() : Theme::Portal::orange();
    painter.setPen(Qt::NoPen);
    painter.setBrush(alpha(tint, 0.14));
    painter.drawEllipse(QRectF(rect()));
    if (!error_ && !done_) return;
    const QString symbol = error_ ? QStringLiteral("exclamationmark.triangle") : QStringLiteral("checkmark");
    const double side = Theme::ipx(26);
    // The picture is requested in device pixels and drawn into a square of logical ones, so it
    // stays sharp on dense screens: a side of 26 at a ratio of 2 asks for 52.
    const QPixmap picture = Symbols::pixmap(symbol, tint, side * devicePixelRatioF(), !error_, devicePixelRatioF());
    painter.drawPixmap(QRectF((width() - side) / 2, (height() - side) / 2, side, side), picture, QRectF(picture.rect()));
}

WithdrawReviewButton::WithdrawReviewButton(QWidget* parent) : VantriLargeButton({}, true, parent)
{
    // Needed for the first state: changeEvent places the glow only when the enabled state changes,
    // and a new button has had no such change yet.
    placeGlow();
}

VantriLargeButtonStyle::Look WithdrawReviewButton::lookFor(bool enabled, bool pressed)
{
    if (!enabled) return {Theme::Portal::text3(), Theme::Portal::line2(), 0.85};
    return {QColor(8, 9, 12), QColor(255, 138, 61), VantriLargeButtonStyle::opacity(true, pressed)};
}

void WithdrawReviewButton::placeGlow()
{
    // A disabled button has no glow. Setting a null effect deletes the one in place, and setting a
    // new effect below replaces any earlier one, so calls do not pile up glows.
    if (!isEnabled()) {
        setGraphicsEffect(nullptr);
        return;
    }
    auto* glow = new QGraphicsDropShadowEffect(this);
    QColor colour = Theme::Portal::orange();
    colour.setAlphaF(0.55);
    glow->setColor(colour);
    glow->setBlurRadius(Theme::px(18));
    glow->setOffset(0, Theme::px(6));
    setGraphicsEffect(glow);
}

void WithdrawReviewButton::changeEvent(QEvent* event)
{
    // The enabled change also arrives when a parent is enabled or disabled, so the glow follows
    // the button's effective state. The event still goes on to the base class.
    if (event->type() == QEvent::EnabledChange) placeGlow();
    VantriLargeButton::changeEvent(event);
}

void WithdrawReviewButton::paintEvent(QPaintEvent* event)
{
    const auto look = lookFor(isEnabled(), isDown());
    // Left unopened on purpose: a widget can have only one active painter, and the base class has
    // to finish its painting before this one begins.
    QPainter painter;
    // The half-pixel inset centres a thin outline on the pixels, so it looks crisp and is not cut
    // off at the widget's edge.
    const QRectF area = QRectF(rect()).adjusted(0.5, 0.5, -0.5, -0.5);
    if (isEnabled()) {
        VantriLargeButton::paintEvent(event);
        painter.begin(this);
        painter.setRenderHint(QPainter::Antialiasing);
        painter.setOpacity(look.opacity);
        // The base has drawn the enabled button already; only the outline is added, with a
        // transparent fill that leaves the base's work visible.
        Paint::fillStrokeRounded(painter, area, Theme::px(12), Qt::transparent, look.border);
        return;
    }
    // The disabled look is painted here from nothing, without the base: the box, the outline and
    // the label.
    painter.begin(this);
    painter.setRenderHint(QPainter::Antialiasing);
    painter.setOpacity(look.opacity);
    Paint::fillStrokeRounded(painter, area, Theme::px(12), Theme::white(0.04), look.border);
    painter.setFont(font());
    painter.setPen(look.text);
    // While submitting the base's spinner stands before the label.
    QRectF label = rect();
    const auto* spinner = findChild<Spinner*>();
    // The label starts 8 scaled pixels right of the spinner and is aligned left, so the two do not
    // overlap. When not busy, or without a spinner, it is centred over the whole button.
    if (busy() && spinner) label.setLeft(spinner->geometry().right() + Theme::px(8));
    painter.drawText(label, Qt::AlignVCenter | (busy() && spinner ? Qt::AlignLeft : Qt::AlignHCenter), text());
}

} // namespace kovra
