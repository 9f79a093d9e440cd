/*
 * Lays out the portfolio page once, in the constructor, and from then on render() copies the
 * model's state into the same widgets each time the model reports a change. Showing the page
 * starts the model and hiding it stops it, and a change of the active account while it runs starts
 * it again. The hero's actions leave through go() or open the reposition sheet, which gets a new
 * dialog model from here. The details toggle runs its own animation, and statsMotion_ tells
 * render() when to leave the stat grid's visibility to it. Preloaded pages skip the starting and
 * stopping and show the state they were given.
 */
#include "Views/Portfolio/VantriPortfolioView.hpp"

#include <algorithm>
#include <cmath>

#include <QBoxLayout>
#include <QHBoxLayout>
#include <QLabel>
#include <QPainter>
#include <QScrollArea>
#include <QVBoxLayout>
#include <QVariantAnimation>

#include "Kit/ModalHost.hpp"
#include "Kit/Motion.hpp"
#include "Kit/PageKit.hpp"
#include "Kit/Paint.hpp"
#include "Kit/Portal/FitLabel.hpp"
#include "Kit/Portal/PulsingText.hpp"
#include "Kit/Portal/VantriPage.hpp"
#include "Kit/RichText.hpp"
#include "Kit/Symbols.hpp"
#include "Kit/Theme.hpp"
#include "Views/Portal/PortalHost.hpp"
#include "Views/Portal/VantriTopNav.hpp"
#include "Views/Portfolio/BriselRepositionDialog.hpp"
#include "Views/Portfolio/NeuralMaturityWidget.hpp"
#include "Views/Portfolio/PortfolioSections.hpp"
#include "Views/Portfolio/PortfolioTabs.hpp"
#include "Views/Portfolio/RepositionDialogModel.hpp"

namespace kovra {

namespace P = VantriPortfolio;

namespace {

// The failure text in a soft red box.
class ErrorBox : public QWidget {
public:
    // Starts with an empty text. The view keeps the label and fills it in when there is an error
    // to show.
    explicit ErrorBox(QWidget* parent) : QWidget(parent)
    {
        auto* stack = new QVBoxLayout(this);
        stack->setContentsMargins(Theme::ipx(24), Theme::ipx(40), Theme::ipx(24), Theme::ipx(40));
        label_ = makeLabel({}, Theme::font(14), QColor(255, 180, 180), this);
        label_->setAlignment(Qt::AlignCenter);
        label_->setWordWrap(true);
        stack->addWidget(label_);
    }
    QLabel* label() const { return label_; }

protected:
    void paintEvent(QPaintEvent*) override
    {
        QPainter painter(this);
        painter.setRenderHint(QPainter::Antialiasing);
        QColor fill = Theme::Portal::red(), edge = Theme::Portal::red();
        fill.setAlphaF(0.05);
        edge.setAlphaF(0.25);
        // The inset of half a point keeps the one-point edge inside the widget; drawn on the bare
        // rectangle, its outer half would be clipped.
        Paint::fillStrokeRounded(painter, QRectF(rect()).adjusted(0.5, 0.5, -0.5, -0.5), Theme::px(14), fill, edge);
    }

private:
    QLabel* label_;
};

// "Hide details" / "Show details" with its chevron, on an orange capsule.
class DetailsToggle : public QAbstractButton {
public:
    explicit DetailsToggle(QWidget* parent) : QAbstractButton(parent)
    {
        setFont(Theme::font(12, Theme::Weight::semibold));
        setCursor(Qt::PointingHandCursor);
        setSizePolicy(QSizePolicy::Fixed, QSizePolicy::Fixed);
    }
    // Changes the text but not the chevron, which setTurn() moves. The two texts differ in width
    // and the size policy is fixed, so the layout has to be told to ask for the size again.
    void setExpanded(bool expanded)
    {
        expanded_ = expanded;
        setText(expanded ? QStringLiteral("Hide details") : QStringLiteral("Show details"));
        setAccessibleName(text());
        updateGeometry();
        update();
    }
    // How far the chevron has turned towards "expanded", 0 to 1, as the toggle's motion runs.
    void setTurn(double turn)
    {
        turn_ = turn;
        update();
    }
    QSize sizeHint() const override
    {
        // These widths mirror paintEvent(): 13 before the text, 6 between text and chevron, 8 for
        // the chevron and 12 after it. Change both together, or the chevron is cut or sits off
        // balance.
        const QFontMetrics metrics(font());
        return {Theme::ipx(13) + metrics.horizontalAdvance(text()) + Theme::ipx(6) + Theme::ipx(8) + Theme::ipx(12),
                metrics.height() + 2 * Theme::ipx(5)};
    }

protected:
    void paintEvent(QPaintEvent*) override
    {
        QPainter painter(this);
        painter.setRenderHint(QPainter::Antialiasing);
        QColor fill = Theme::Portal::orange(), edge = Theme::Portal::orange();
        fill.setAlphaF(0.08);
        edge.setAlphaF(0.28);
        const QPainterPath capsule = Paint::capsule(QRectF(rect()).adjusted(0.5, 0.5, -0.5, -0.5));
        painter.fillPath(capsule, fill);
        painter.setPen(QPen(edge, 1));
        painter.drawPath(capsule);
        painter.setPen(Theme::Portal::orange2());
        const QFontMetrics metrics(font());
        const double x = Theme::px(13);
        painter.drawText(QRectF(x, 0, width(), height()), Qt::AlignLeft | Qt::AlignVCenter, text());
        const double size = Theme::px(8);
        const QPixmap chevron = Symbols::pixmap(QStringLiteral("chevron.down"), Theme::Portal::orange2(), size, true, devicePixelRatioF());
        // The origin moves to the chevron's centre first, so that it turns in place. A turn of 1
        // is 180 degrees and points it up, 0.5 leaves it sideways, and 0 points it down.
        painter.translate(x + metrics.horizontalAdvance(text()) + Theme::px(6) + size / 2, height() / 2.0);
        painter.rotate(180 * turn_);
        painter.drawPixmap(QPointF(-size / 2, -size / 2), chevron);
    }

private:
    bool expanded_ = true;
    double turn_ = 1;
};


// The hero: the figures at the left and the actions beside them while the total fits there at its
// least size; in a narrow window the actions go under the figures, so the total is never cut.
class Hero : public QWidget {
public:
    Hero(QWidget* parent) : QWidget(parent), row_(new QBoxLayout(QBoxLayout::LeftToRight, this)) {}
    QBoxLayout* row() const { return row_; }
    void setParts(FitLabel* total, QWidget* rate, QLayout* actions)
    {
        total_ = total;
        rate_ = rate;
        actions_ = actions;
        arrange();
    }
    // Again whenever the total's text changes.
    void arrange()
    {
        // A resize can arrive before setParts() has handed over the pieces.
        if (!total_ || !actions_) return;
        // Measured with the total at its smallest scale, so the text shrinks first and the actions
        // move only when that is not enough. The 14 repeats the gap between total and APR set in
        // buildHero().
        const int figures = static_cast<int>(std::ceil(total_->sizeHint().width() * FitLabel::minimumScale)) +
                            Theme::ipx(14) + rate_->sizeHint().width();
        // With figures of 300, a spacing of 20 and actions of 330, the actions stay beside the
        // figures from a width of 650 up.
        const bool beside = width() >= figures + row_->spacing() + actions_->sizeHint().width();
        const auto direction = beside ? QBoxLayout::LeftToRight : QBoxLayout::TopToBottom;
        // Resizing calls this constantly, so nothing is touched unless the direction flips. It
        // also means that the alignment for the starting direction has to be set by buildHero().
        if (row_->direction() == direction) return;
        row_->setDirection(direction);
        row_->setAlignment(actions_, beside ? Qt::AlignBottom : Qt::AlignLeft);
    }

protected:
    void resizeEvent(QResizeEvent* event) override
    {
        QWidget::resizeEvent(event);
        arrange();
    }

private:
    QBoxLayout* row_;
    FitLabel* total_ = nullptr;
    QWidget* rate_ = nullptr;
    QLayout* actions_ = nullptr;
};

} // namespace

VantriPortfolioView::VantriPortfolioView(PortalHost& host, QWidget* parent) : VantriPortfolioView(host, Options{}, nullptr, parent) {}

VantriPortfolioView::VantriPortfolioView(PortalHost& host, Options options, PortfolioModel* state, QWidget* parent)
    : QWidget(parent), host_(host), options_(std::move(options)), state_(state ? state : new PortfolioModel({}, this))
{
    // The view takes ownership of the model even when the caller passed one in, so the caller must
    // not delete it afterwards or expect it to outlive the view.
    state_->setParent(this);
    setObjectName(QStringLiteral("vantriPortfolio"));
    auto* outer = new QVBoxLayout(this);
    outer->setContentsMargins(0, 0, 0, 0);
    page_ = new VantriPage(VantriPage::pageColumnWidth, false, options_.snapshot, this);
    outer->addWidget(page_);
    QVBoxLayout* column = page_->content();
    column->setSpacing(0);
    column->addWidget(buildBody(page_->column()));
    column->addStretch(1);
    // Under the scrolling page in a strip of its own, so it covers none of the page, and a plain
    // child in the window's stacking order, so modals and their backdrops lie over it.
    maturity_ = new NeuralMaturityWidget(this);
    outer->addWidget(maturity_);

    // Belongs to no layout, so it floats over the page and placeOverlays() has to centre it by
    // hand.
    loadingText_ = new PulsingText(QStringLiteral("Loading portfolio…"), this);
    reposition_ = BriselRepositionDialog::sheet(this, [this] { return makeRepositionModel(); });

    // Connected only now because render() uses the widgets built above. The call at the end of the
    // constructor draws the first state before anything is loaded.
    connect(state_, &PortfolioModel::changed, this, &VantriPortfolioView::render);
    connect(&host_, &PortalHost::publicKeyChanged, this, [this] {
        // A signal that leaves the key as it was does not reload. While the page is hidden nothing
        // is started, and the next showing picks up the new key.
        if (started_ && host_.publicKey() != startedKey_) startModel();
    });
    render();
}

// The error box, or in its place the content: last-updated row, settling banner, hero, stat grid,
// pending withdrawals and tabs.
QWidget* VantriPortfolioView::buildBody(QWidget* parent)
{
    auto* body = new QWidget(parent);
    auto* bodyStack = new QVBoxLayout(body);
    bodyStack->setContentsMargins(0, Theme::ipx(20), 0, Theme::ipx(12));
    bodyStack->setSpacing(0);

    // The error box sits 40 points lower than the content would.
    errorBox_ = new QWidget(body);
    auto* errorHolder = new QVBoxLayout(errorBox_);
    errorHolder->setContentsMargins(0, Theme::ipx(40), 0, 0);
    auto* errorBox = new ErrorBox(errorBox_);
    errorLabel_ = errorBox->label();
    errorHolder->addWidget(errorBox);
    bodyStack->addWidget(errorBox_);

    content_ = new QWidget(body);
    auto* stack = new QVBoxLayout(content_);
    stack->setContentsMargins(0, 0, 0, 0);
    stack->setSpacing(0);
    bodyStack->addWidget(content_);

    // The row only reports the click; the model refreshes and the result comes back through
    // render().
    lastUpdated_ = new LastUpdatedRow([this] { state_->refresh(); }, content_);
    stack->addWidget(lastUpdated_);
    settling_ = new SettlingBanner(content_);
    stack->addSpacing(Theme::ipx(10));
    stack->addWidget(settling_);
    stack->addWidget(buildHero(content_));
    stats_ = new StatGrid(content_);
    stack->addWidget(stats_);
    stack->addSpacing(Theme::ipx(8 + 24));
    pending_ = new PendingRequestsBanner(content_);
    stack->addWidget(pending_);
    // The fixed gaps around the banner are layout items of their own, so they stay when the banner
    // is hidden.
    stack->addSpacing(Theme::ipx(16));
    tabs_ = new PortfolioTabs(host_, [this](P::View view) { state_->setView(view); }, content_);
    stack->addWidget(tabs_);
    return body;
}

// "Your Vantri holdings", the total and the APR, the details toggle; the actions at the right.
QWidget* VantriPortfolioView::buildHero(QWidget* parent)
{
    auto* hero = new Hero(parent);
    // Kept as a plain widget pointer because Hero is local to this source. render() casts it back,
    // so nothing but a Hero may be stored here; details_ and DetailsToggle follow the same rule.
    hero_ = hero;
    QBoxLayout* heroRow = hero->row();
    heroRow->setContentsMargins(0, Theme::ipx(28), 0, Theme::ipx(24));
    heroRow->setSpacing(Theme::ipx(20));
    auto* left = new QVBoxLayout;
    left->setSpacing(0);
    left->addWidget(makeLabel(QStringLiteral("Your Vantri holdings"), Theme::font(13), Theme::Portal::text2(), hero));
    left->addSpacing(Theme::ipx(8));
    auto* figures = new QHBoxLayout;
    figures->setSpacing(Theme::ipx(14));
    QFont big = Theme::Portal::mono(56, Theme::Weight::medium);
    big.setLetterSpacing(QFont::AbsoluteSpacing, -Theme::px(2));
    holdings_ = new FitLabel({}, big, Theme::Portal::text(), hero);
    figures->addWidget(holdings_, 0, Qt::AlignBottom);
    apr_ = RichText::label(hero);
    figures->addWidget(apr_, 0, Qt::AlignBottom);
    figures->addStretch(1);
    left->addLayout(figures);
    auto* toggle = new DetailsToggle(hero);
    toggle->setExpanded(true);
    details_ = toggle;
    // Flips the wanted state and not the visible one, so a click during the motion turns it
    // around.
    connect(details_, &QAbstractButton::clicked, this, [this] { setStatsExpanded(!statsExpanded_); });
    left->addSpacing(Theme::ipx(14));
    left->addWidget(details_, 0, Qt::AlignLeft);
    heroRow->addLayout(left, 1);
    QLayout* actions = buildActions(hero);
    heroRow->addLayout(actions);
    // Has to match what arrange() sets for the side-by-side case, which it does not apply itself
    // while the direction stays unchanged.
    heroRow->setAlignment(actions, Qt::AlignBottom);
    // Comes last because it measures at once: the total, the APR label and the buttons must
    // already exist for their size hints to count.
    hero->setParts(holdings_, apr_, actions);
    return hero;
}

QLayout* VantriPortfolioView::buildActions(QWidget* hero)
{
    auto* actions = new QHBoxLayout;
    actions->setSpacing(Theme::ipx(10));
    struct Action {
        const char* title;
        const char* icon;
        bool primary;
    };
    for (const Action& action : {Action{"Reposition", "arrow.left.arrow.right", false}, Action{"Withdraw", "arrow.down.to.line", false},
                                 Action{"Add Position", "plus", true}}) {
        auto* button = new PortalActionButton(QString::fromLatin1(action.title), QString::fromLatin1(action.icon), action.primary, hero);
        actions->addWidget(button);
        actions_.append(button);
    }
    // The indexes follow the order of the list above: 0 is Reposition, 1 is Withdraw, 2 is Add
    // Position. Reordering the list without these lines would swap what the buttons do.
    connect(actions_[0], &QAbstractButton::clicked, this, &VantriPortfolioView::openReposition);
    connect(actions_[1], &QAbstractButton::clicked, this, [this] { go(QStringLiteral("/vantri/withdraw")); });
    connect(actions_[2], &QAbstractButton::clicked, this, [this] { go(QStringLiteral("/vantri/new-position")); });
    return actions;
}

// The dialog reads the portal session of the active account; a fresh model each time it opens.
RepositionDialogModel* VantriPortfolioView::makeRepositionModel() const
{
    RepositionDialogModel::Services services{host_.portal(), host_.publicKey()};
    // Created without a parent, so whoever calls this has to take ownership. The holdings total is
    // copied in and does not follow later refreshes while the dialog is open.
    auto* model = new RepositionDialogModel(std::move(services), state_->holdingsUsd());
    // Queued and unanswered requests both end here, so the figures are fetched again after a
    // submission that may have moved money.
    connect(model, &RepositionDialogModel::portfolioChanged, state_, &PortfolioModel::refreshWhenIdle);
    return model;
}

// Finds a button by its visible title, so a changed title changes the lookup too; null when no
// title matches.
PortalActionButton* VantriPortfolioView::actionButton(const QString& title) const
{
    for (PortalActionButton* button : actions_)
        if (button->text() == title) return button;
    return nullptr;
}

void VantriPortfolioView::startModel()
{
    if (options_.preloaded) return;
    started_ = true;
    // Stored before the model starts, so that a key signal arriving meanwhile is compared with the
    // key this load is for.
    startedKey_ = host_.publicKey();
    state_->start(host_);
}

void VantriPortfolioView::showEvent(QShowEvent*)
{
    startModel();
    placeOverlays();
}

void VantriPortfolioView::hideEvent(QHideEvent*)
{
    if (options_.preloaded) return;
    // Cleared so that a key change while the page is hidden does not start loading; showEvent()
    // starts the model again.
    started_ = false;
    state_->stop();
}

void VantriPortfolioView::resizeEvent(QResizeEvent*)
{
    placeOverlays();
}

void VantriPortfolioView::placeOverlays()
{
    const QSize hint = loadingText_->sizeHint();
    // Centred in the whole view at its preferred size: in a view 800 wide, a text of 200 starts at
    // 300.
    loadingText_->setGeometry((width() - hint.width()) / 2, (height() - hint.height()) / 2, hint.width(), hint.height());
    loadingText_->raise();
}

void VantriPortfolioView::go(const QString& path)
{
    // Unless the session is unlocked, the click is dropped and the page stays where it is.
    if (host_.state() != AuthSession::State::unlocked) return;
    host_.go(path);
}

void VantriPortfolioView::setStatsExpanded(bool expanded)
{
    // Stored first, so that a render() during or after the motion already works from the wanted
    // state.
    statsExpanded_ = expanded;
    auto* toggle = static_cast<DetailsToggle*>(details_);
    toggle->setExpanded(expanded);
    // Stopping a motion before its end does not emit finished, so the old one's closing step
    // cannot hide or show the grid against the new target.
    if (statsMotion_) statsMotion_->stop();
    if (!Motion::animated() || !isVisible()) {
        toggle->setTurn(expanded ? 1 : 0);
        // A motion stopped halfway may have left a height cap behind; it is lifted here so the
        // grid is not shown cut off.
        stats_->setMaximumHeight(QWIDGETSIZE_MAX);
        stats_->setVisible(expanded);
        return;
    }
    // The grid opens and closes with the chevron's turn, from wherever a previous motion left them.
    const int full = stats_->hasHeightForWidth() && stats_->width() > 0 ? stats_->heightForWidth(stats_->width())
                                                                         : stats_->sizeHint().height();
    // The share of the full height now visible, used as the starting point: 80 of 200 starts at
    // 0.4. The inner limit avoids dividing by 0, and the outer one covers a grid taller than its
    // preferred height.
    const double from = stats_->isVisible() ? std::min(1.0, stats_->height() / double(std::max(1, full))) : 0.0;
    // The cap is set before the grid is made visible, otherwise it could appear at full height
    // before the motion begins.
    stats_->setMaximumHeight(int(full * from));
    stats_->setVisible(true);
    auto* motion = new QVariantAnimation(this);
    motion->setDuration(statsMotionMs);
    motion->setEasingCurve(QEasingCurve::InOutQuad);
    motion->setStartValue(from);
    motion->setEndValue(expanded ? 1.0 : 0.0);
    connect(motion, &QVariantAnimation::valueChanged, this, [this, toggle, full](const QVariant& value) {
        const double progress = value.toDouble();
        toggle->setTurn(progress);
        // Only the maximum height is driven, so the layout moves the widgets below along with it.
        // `full` is the height measured when the motion began.
        stats_->setMaximumHeight(int(full * progress));
    });
    connect(motion, &QVariantAnimation::finished, this, [this, expanded] {
        // Cleared so that render() decides the grid's visibility again. Lifting the cap next lets
        // the grid grow when its texts or its width change later.
        statsMotion_ = nullptr;
        stats_->setMaximumHeight(QWIDGETSIZE_MAX);
        stats_->setVisible(expanded);
    });
    statsMotion_ = motion;
    // The animation deletes itself when it ends and also when stop() cuts it short, so nothing
    // else may delete it.
    motion->start(QAbstractAnimation::DeleteWhenStopped);
}

void VantriPortfolioView::openReposition()
{
    reposition_->setPresented(true);
}

void VantriPortfolioView::render()
{
    const PortfolioModel& m = *state_;
    // The bar takes the agent name and wallet at construction, so a change means building a new
    // one. render() runs on every model change, and comparing first avoids replacing the bar each
    // time.
    if (!topNav_ || navAgent_ != m.agentName() || navWallet_ != m.wallet()) {
        navAgent_ = m.agentName();
        navWallet_ = m.wallet();
        placeTopNav(page_->content(), topNav_,
                    new VantriTopNav(host_, navAgent_, navWallet_, options_.bell, page_->column()));
    }
    loadingText_->setVisible(m.loading());
    // Loading hides an earlier error, so the two are never on screen together. A refresh that
    // failed while content is shown goes to the last-updated row instead.
    errorBox_->setVisible(!m.loading() && m.error().has_value());
    if (m.error()) errorLabel_->setText(*m.error());
    content_->setVisible(m.showsContent());
    const auto maturity = m.maturity();
    maturity_->setInputs(maturity.ageDays, maturity.avgApr, maturity.pending, maturity.positionCount, maturity.topApr);
    // Set before the early return below, because the strip has its own rule for when it shows and
    // does not depend on the content.
    maturity_->setVisible(maturity.show);
    // Hidden content keeps its old texts; they are written again on the first render that shows
    // it.
    if (!m.showsContent()) return;

    lastUpdated_->setState(m.lastUpdatedText(), m.refreshing(), m.refreshFailedText());
    settling_->setVisible(m.settling());
    holdings_->setText(m.holdingsText());
    // The gap is made of no-break spaces, so "APR" cannot wrap away from its figure.
    RichText::setRuns(apr_, {{m.aprText(), Theme::Portal::green(), Theme::Portal::mono(14).family(), 14, 500},
                             {QStringLiteral("\u00A0\u00A0")},
                             {QStringLiteral("APR"), Theme::Portal::text3(), {}, 14}});
    // Total and APR are both aligned at the bottom; the margin lifts the small text to sit better
    // beside the large figure.
    apr_->setContentsMargins(0, 0, 0, Theme::ipx(8));
    // New texts change the size hints without a resize event, so the hero has to check again
    // whether the actions still fit beside the total.
    static_cast<Hero*>(hero_)->arrange();
    stats_->setTexts(m.statTexts());
    // A running toggle motion decides the grid's visibility when it ends.
    if (!statsMotion_) stats_->setVisible(statsExpanded_);
    pending_->setTexts(m.pendingTexts());
    tabs_->setData(m.ultraPositions(), m.tabCounts(), m.briselSummary(), m.briselPreview(), m.briselError());
}

} // namespace kovra
