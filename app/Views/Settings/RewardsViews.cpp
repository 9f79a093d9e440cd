/*
 * Builds the rewards pages out of kit widgets. Each view's constructor takes over its model as a
 * child object and places a title whose back arrow calls that model. The menu is built once from
 * the fixed card list, while the airdrop and DAdi pages keep a body layout that render() empties
 * and fills again from the model's current phase. Buttons call the model directly, and the page
 * shows the result when changed() is emitted. A button pointer handed out by those two pages
 * therefore holds only until the next render.
 */
#include "Views/Settings/RewardsViews.hpp"

#include <QAbstractButton>
#include <QHBoxLayout>
#include <QPainter>

#include "Kit/Button.hpp"
#include "Kit/DataRow.hpp"
#include "Kit/PageKit.hpp"
#include "Kit/Paint.hpp"
#include "Kit/Theme.hpp"
#include "Kit/WarningCard.hpp"
#include "Views/Settings/RewardsKit.hpp"
#include "Views/Settings/SettingsKit.hpp"

namespace kovra {
namespace {

// A programme card, pressed anywhere on it: the symbol tile, the title and the description.
class ProgrammeCard : public QAbstractButton {
public:
    explicit ProgrammeCard(const RewardsModel::Card& card)
    {
        // This text is not drawn, because paintEvent() paints only the card's background and
        // border. It gives the button a name for accessibility, while the visible words come from
        // the labels below.
        setText(card.title);
        setCursor(Qt::PointingHandCursor);
        setSizePolicy(QSizePolicy::Expanding, QSizePolicy::Preferred);
        auto* stack = new QVBoxLayout(this);
        const int p = Theme::ipx(18);
        stack->setContentsMargins(p, p, p, p);
        stack->setSpacing(Theme::ipx(10));
        stack->addWidget(new SymbolTile(card.icon));
        QLabel* title = makeLabel(card.title, Theme::font(15, Theme::Weight::semibold), Theme::textPrimary());
        QLabel* text = makeLabel(card.text, Theme::font(12), Theme::textSecondary());
        text->setWordWrap(true);
        // The labels let the mouse through, so a press on the words lands on the card button
        // itself.
        for (QLabel* label : {title, text}) {
            label->setAttribute(Qt::WA_TransparentForMouseEvents);
            stack->addWidget(label);
        }
        // Takes up spare height below the text, so the tile and title stay at the top when the
        // neighbouring card wraps to more lines and is taller.
        stack->addStretch(1);
    }
    QSize sizeHint() const override { return layout()->sizeHint(); }

protected:
    void paintEvent(QPaintEvent*) override
    {
        QPainter painter(this);
        painter.setRenderHint(QPainter::Antialiasing);
        // The outline is pulled in by half a pixel on each side, because a stroke is centred on
        // its path and would otherwise be cut at the widget's edge. A 200 x 100 card is drawn as
        // 199 x 99 starting at (0.5, 0.5).
        Paint::fillStrokeRounded(painter, QRectF(rect()).adjusted(0.5, 0.5, -0.5, -0.5), Theme::px(16),
                                 underMouse() ? Theme::white(0.06) : Theme::surface(), Theme::border());
    }
};

QLabel* wrapped(const QString& text, const QFont& font, const QColor& colour)
{
    QLabel* label = makeLabel(text, font, colour);
    label->setWordWrap(true);
    return label;
}

// An empty state, with Retry below it when the model offers one.
Button* addEmpty(QVBoxLayout* body, const QString& title, const std::optional<QString>& message, bool retry)
{
    body->addWidget(new EmptyCard(std::nullopt, title, message));
    // Without Retry there is nothing to connect, so the caller gets nullptr. A caller whose flag
    // can be false has to test the result before using it.
    if (!retry) return nullptr;
    auto* button = new Button(QStringLiteral("Retry"), Button::Kind::small);
    button->setObjectName(QStringLiteral("retry"));
    button->setSymbol(QStringLiteral("arrow.clockwise"));
    body->addWidget(button, 0, Qt::AlignLeft);
    return button;
}

// The green strip of a verified wallet.
class VerifiedStrip : public QLabel {
public:
    explicit VerifiedStrip(const QString& text)
    {
        // Plain text keeps the label from reading its content as markup.
        setTextFormat(Qt::PlainText);
        setText(text);
        setFont(Theme::font(13, Theme::Weight::semibold));
        setAlignment(Qt::AlignCenter);
        const int p = Theme::ipx(12);
        setContentsMargins(p, p, p, p);
        // A label draws its words in the palette's WindowText colour, so only that entry of the
        // copied palette is changed before it is set back.
        QPalette palette = this->palette();
        palette.setColor(QPalette::WindowText, Theme::green());
        setPalette(palette);
    }

protected:
    void paintEvent(QPaintEvent* event) override
    {
        QPainter painter(this);
        painter.setRenderHint(QPainter::Antialiasing);
        QColor fill = Theme::green();
        fill.setAlphaF(0.10f);
        painter.fillPath(Paint::rounded(rect(), Theme::px(10)), fill);
        // A widget can have only one active painter. This one has to end before QLabel opens its
        // own, which then draws the words on top of the fill.
        painter.end();
        QLabel::paintEvent(event);
    }
};

} // namespace

RewardsView::RewardsView(RewardsModel* model, bool snapshot, QWidget* parent) : QWidget(parent), model_(model)
{
    // The model may arrive without a parent. As a child it is deleted together with the view, and
    // model_ stays valid for the view's whole life.
    model_->setParent(this);
    // The page installs the layout on this view itself, so it is made once, and sections are added
    // through content() instead of to the view.
    auto* page = new SettingsPage(this, snapshot);
    auto* title = new SettingsTitle(QStringLiteral("Rewards"),
                                    QStringLiteral("Select a rewards program to check eligibility and verification status."), true);
    connect(title, &SettingsTitle::back, model_, &RewardsModel::back);
    page->content()->addWidget(title);
    auto* row = new QHBoxLayout;
    row->setSpacing(Theme::ipx(14));
    const auto& cards = RewardsModel::cards();
    for (std::size_t i = 0; i < cards.size(); ++i) {
        auto* card = new ProgrammeCard(cards[i]);
        card->setObjectName(QStringLiteral("card"));
        // The position is captured by value, since the loop has ended long before a click. It is
        // the index that open() looks up in the same cards() list, so both sides have to keep that
        // order.
        connect(card, &QAbstractButton::clicked, model_, [this, i] { model_->open(i); });
        // Equal stretch lets the cards share the row's width evenly.
        row->addWidget(card, 1);
        cards_.push_back(card);
    }
    page->content()->addLayout(row);
}

AirdropEligibilityView::AirdropEligibilityView(AirdropEligibilityModel* model, bool snapshot, QWidget* parent)
    : QWidget(parent), model_(model)
{
    model_->setParent(this);
    auto* page = new SettingsPage(this, snapshot);
    auto* title = new SettingsTitle(QStringLiteral("Airdrop Eligibility"), std::nullopt, true);
    connect(title, &SettingsTitle::back, model_, &AirdropEligibilityModel::back);
    page->content()->addWidget(title);
    // render() works on this layout, so it has to exist before the connection and the load below
    // can lead to a render.
    body_ = new QVBoxLayout;
    body_->setSpacing(Theme::ipx(12));
    page->content()->addLayout(body_);
    // Connected before load(), so a change emitted during the call is not missed. The render()
    // after it fills the page even when load() emits nothing before returning; a second render
    // does no harm, because each one starts from an empty body.
    connect(model_, &AirdropEligibilityModel::changed, this, &AirdropEligibilityView::render);
    model_->load();
    render();
}

void AirdropEligibilityView::render()
{
    clearLayout(body_);
    // The old button belonged to the body just cleared. The pointer is reset here and set again
    // only by a state that shows a button, so actionButton() never returns one from an earlier
    // state.
    action_ = nullptr;
    using Phase = AirdropEligibilityModel::Phase;
    switch (model_->phase()) {
    case Phase::loading: addEmpty(body_, QStringLiteral("Loading eligibility..."), std::nullopt, false); return;
    case Phase::none:
        addEmpty(body_, QStringLiteral("No eligible airdrops found"), QStringLiteral("No rewards were returned for the active wallet."),
                 false);
        return;
    case Phase::failed:
        action_ = addEmpty(body_, QStringLiteral("Rewards could not be loaded"),
                           QStringLiteral("The rewards service did not answer. Check your connection and try again."), true);
        // Retry was requested with a fixed true, so addEmpty() has returned a button and no null
        // test is needed.
        connect(action_, &QAbstractButton::clicked, model_, &AirdropEligibilityModel::load);
        return;
    // Only this phase reaches the panel below; the others have drawn their message and returned.
    case Phase::reward: break;
    }
    auto* panel = new Panel(20, 14);
    QVBoxLayout* stack = panel->stack();
    if (model_->isVerified()) {
        stack->addWidget(new StatusMark(true), 0, Qt::AlignLeft);
        stack->addWidget(makeLabel(QStringLiteral("Verification Successful"), Theme::font(20, Theme::Weight::bold), Theme::textPrimary()));
        stack->addWidget(wrapped(QStringLiteral("You have successfully verified your wallet for the available reward."),
                                 Theme::font(14), Theme::textSecondary()));
    } else {
        stack->addWidget(wrapped(QStringLiteral("Check your loyalty points earned through participation."), Theme::font(14),
                                 Theme::textSecondary()));
    }
    // The rows are listed both before and after verification; only the text above them and the
    // button below depend on that.
    for (const auto& row : model_->rows()) {
        auto* line = new DataRow(QString::fromStdString(row.label), QString::fromStdString(row.value));
        line->setObjectName(QStringLiteral("row"));
        stack->addWidget(line);
    }
    if (!model_->isVerified()) {
        action_ = new Button(model_->verifyTitle());
        action_->setObjectName(QStringLiteral("verify"));
        // While a claim runs the button stays in place but disabled and marked busy, so another
        // click cannot call verify() again. The title comes from the model and can change from one
        // render to the next.
        action_->setEnabled(!model_->isClaiming());
        action_->setBusy(model_->isClaiming());
        connect(action_, &QAbstractButton::clicked, model_, &AirdropEligibilityModel::verify);
        stack->addWidget(action_);
    }
    body_->addWidget(panel);
}

DAdiRewardsView::DAdiRewardsView(DAdiRewardsModel* model, bool snapshot, QWidget* parent) : QWidget(parent), model_(model)
{
    model_->setParent(this);
    auto* page = new SettingsPage(this, snapshot);
    auto* title = new SettingsTitle(QStringLiteral("DAdi Rewards"), std::nullopt, true);
    connect(title, &SettingsTitle::back, model_, &DAdiRewardsModel::back);
    page->content()->addWidget(title);
    body_ = new QVBoxLayout;
    body_->setSpacing(Theme::ipx(12));
    page->content()->addLayout(body_);
    // The order matters as on the airdrop page: body first, then the connection, then load(), then
    // a first render that does not depend on a signal.
    connect(model_, &DAdiRewardsModel::changed, this, &DAdiRewardsView::render);
    model_->load();
    render();
}

void DAdiRewardsView::render()
{
    clearLayout(body_);
    // Both pointers referred to widgets of the cleared body. cancel_ is set again only by the
    // confirmation, so it stays nullptr in every other state.
    action_ = nullptr;
    cancel_ = nullptr;
    using Phase = DAdiRewardsModel::Phase;
    if (model_->phase() == Phase::loading) {
        addEmpty(body_, QStringLiteral("Loading DAdi rewards..."), std::nullopt, false);
        return;
    }
    if (model_->phase() == Phase::unavailable) {
        action_ = addEmpty(body_, QStringLiteral("Unable to check DAdi eligibility."), std::nullopt, model_->canRetry());
        // Here the model decides whether Retry is offered, so action_ can be nullptr and
        // connecting has to depend on it.
        if (action_) connect(action_, &QAbstractButton::clicked, model_, &DAdiRewardsModel::load);
        return;
    }
    // The two answers are read separately and combined below. A wallet that is not eligible but is
    // reported verified gets the cross, "Not Eligible" and a "Verified" row, with no button,
    // because the branches below all require eligibility first.
    const bool eligible = model_->isEligible();
    const bool verified = model_->isVerified();
    auto* panel = new Panel(20, 14);
    QVBoxLayout* stack = panel->stack();
    stack->addWidget(new StatusMark(eligible), 0, Qt::AlignLeft);
    stack->addWidget(makeLabel(eligible ? QStringLiteral("You're Eligible!") : QStringLiteral("Not Eligible"),
                               Theme::font(20, Theme::Weight::bold), Theme::textPrimary()));
    stack->addWidget(wrapped(eligible ? QStringLiteral("You have played 3 or more unique games and qualify for DAdi rewards.")
                                      : QStringLiteral("You need to play at least 3 unique games on DAdi to qualify."),
                             Theme::font(14), Theme::textSecondary()));
    stack->addWidget(new DataRow(QStringLiteral("Wallet Address"), model_->shortAddress()));
    stack->addWidget(new DataRow(QStringLiteral("Verification Status"),
                                 verified ? QStringLiteral("Verified") : QStringLiteral("Not Verified")));
    // The confirmation takes the place of the verify button, so the two are never on the page
    // together.
    if (eligible && !verified && model_->isConfirming()) {
        // What is signed, and by which address, before anything is signed.
        auto* confirm = new Panel(16, 10);
        confirm->setObjectName(QStringLiteral("confirmation"));
        QVBoxLayout* box = confirm->stack();
        box->addWidget(makeLabel(QStringLiteral("Sign to verify this wallet"), Theme::font(15, Theme::Weight::semibold),
                                 Theme::textPrimary()));
        box->addWidget(wrapped(QStringLiteral("Your wallet will sign this message. It moves no funds and costs no fee."),
                               Theme::font(12), Theme::textSecondary()));
        // The sentence comes from the model's static sentence() and is not typed again here, so
        // the wording has one source. It can be selected with the mouse and copied.
        QLabel* sentence = wrapped(DAdiRewardsModel::sentence(), Theme::monoFont(13), Theme::textPrimary());
        sentence->setObjectName(QStringLiteral("sentence"));
        sentence->setTextInteractionFlags(Qt::TextSelectableByMouse);
        box->addWidget(sentence);
        box->addWidget(makeLabel(QStringLiteral("Signed by"), Theme::font(12), Theme::textSecondary()));
        // This is signingAddress(), asked of the model separately from the shortAddress() shown in
        // the row above.
        QLabel* address = wrapped(model_->signingAddress(), Theme::addressFont(13), Theme::textPrimary());
        address->setObjectName(QStringLiteral("signer"));
        address->setTextInteractionFlags(Qt::TextSelectableByMouse);
        box->addWidget(address);
        auto* buttons = new QHBoxLayout;
        buttons->setSpacing(Theme::ipx(10));
        // The leading stretch pushes both buttons to the right edge of the box.
        buttons->addStretch(1);
        cancel_ = new Button(QStringLiteral("Cancel"), Button::Kind::small);
        cancel_->setObjectName(QStringLiteral("cancel"));
        // During the confirmation actionButton() returns this button, and its click calls
        // confirmVerify(), where the button of the earlier step calls verify().
        action_ = new Button(QStringLiteral("Sign and Verify"), Button::Kind::small);
        action_->setObjectName(QStringLiteral("sign"));
        action_->setSmallStyle(false, true);
        connect(cancel_, &QAbstractButton::clicked, model_, &DAdiRewardsModel::cancelVerify);
        connect(action_, &QAbstractButton::clicked, model_, &DAdiRewardsModel::confirmVerify);
        buttons->addWidget(cancel_);
        buttons->addWidget(action_);
        box->addLayout(buttons);
        stack->addWidget(confirm);
    } else if (eligible && !verified) {
        // The first step: a click calls verify(), and the confirmation replaces this button once a
        // render finds isConfirming() true. While isVerifying() holds, the button is disabled and
        // busy, so the request cannot be repeated.
        action_ = new Button(model_->verifyTitle());
        action_->setObjectName(QStringLiteral("verify"));
        action_->setEnabled(!model_->isVerifying());
        action_->setBusy(model_->isVerifying());
        connect(action_, &QAbstractButton::clicked, model_, &DAdiRewardsModel::verify);
        stack->addWidget(action_);
    } else if (eligible) {
        // Eligible and verified leaves nothing to press, so both button pointers stay nullptr.
        stack->addWidget(new VerifiedStrip(QStringLiteral("Wallet verified for DAdi rewards.")));
    }
    // Added outside the branches, so the reminder closes the panel for wallets that are not
    // eligible and for verified ones too.
    stack->addWidget(new WarningCard(std::nullopt, QStringLiteral("Keep this wallet app installed to remain eligible for the lucky draw."),
                                     QColor(245, 165, 36)));
    body_->addWidget(panel);
}

} // namespace kovra
