/*
 * Builds the updates page once and then rewrites its widgets whenever the update driver reports a
 * change. build() creates the panels with empty labels, and render() computes AppUpdatesTexts from
 * a state and passes it through texts_ to one render method per section. Fact cells and note lines
 * are added when needed and hidden when surplus, while the download and restart buttons are
 * created and deleted as the status offers them. The page can also be made from a fixed state with
 * no driver, so the button handlers test updater_ before using it.
 */
#include "Views/Settings/AppUpdatesView.hpp"

#include <algorithm>

#include <QGridLayout>
#include <QHBoxLayout>
#include <QLabel>
#include <QPainter>
#include <QScrollArea>
#include <QVBoxLayout>

#include "App/AppUpdater.hpp"
#include "App/FrameModel.hpp"
#include "Kit/Badge.hpp"
#include "Kit/Button.hpp"
#include "Kit/PageKit.hpp"
#include "Kit/Paint.hpp"
#include "Kit/RouteView.hpp"
#include "Kit/Symbols.hpp"
#include "Kit/Theme.hpp"
#include "Views/Settings/SettingsKit.hpp"

namespace kovra {
namespace {

QColor colourOf(AppUpdatesTexts::Tone tone)
{
    // No default branch, so that a compiler can warn when a new tone is left out; secondary leaves
    // the switch for the shared return.
    switch (tone) {
    case AppUpdatesTexts::Tone::orange: return Theme::orange();
    case AppUpdatesTexts::Tone::green: return Theme::green();
    case AppUpdatesTexts::Tone::red: return Theme::red();
    case AppUpdatesTexts::Tone::secondary: break;
    }
    return Theme::textSecondary();
}

QColor withOpacity(QColor colour, double opacity)
{
    // Changes the by-value parameter, so the theme colour passed in keeps its own alpha.
    colour.setAlphaF(static_cast<float>(opacity));
    return colour;
}

QLabel* wrapped(const QString& text, const QFont& font, const QColor& colour, const char* name = nullptr)
{
    // Made without a parent; the label gets one when its layout is placed in a widget.
    QLabel* label = makeLabel(text, font, colour);
    label->setWordWrap(true);
    if (name) label->setObjectName(QLatin1String(name));
    return label;
}

// An orange symbol on a faint orange rounded square.
class IconTile : public QWidget {
public:
    explicit IconTile(const QString& symbol) : symbol_(symbol) { setFixedSize(Theme::ipx(40), Theme::ipx(40)); }

protected:
    void paintEvent(QPaintEvent*) override
    {
        QPainter painter(this);
        painter.setRenderHint(QPainter::Antialiasing);
        painter.fillPath(Paint::rounded(rect(), Theme::px(10)), withOpacity(Theme::orange(), 0.12));
        // The symbol is centred by halving what is left: a 20 wide symbol in a 40 wide tile starts
        // at 10. The device pixel ratio is passed along so that the pixmap is rendered for the
        // screen's real resolution.
        double size = Theme::px(20);
        QPixmap pixmap = Symbols::pixmap(symbol_, Theme::orange(), size, false, devicePixelRatioF());
        painter.drawPixmap(QPointF((width() - size) / 2, (height() - size) / 2), pixmap);
    }

private:
    QString symbol_;
};

// The surface box around the download progress.
class ProgressBox : public QWidget {
public:
    ProgressBox()
    {
        // buildProgress() casts this widget's layout to QVBoxLayout, so the layout type must not
        // change here alone.
        auto* stack = new QVBoxLayout(this);
        int p = Theme::ipx(12);
        stack->setContentsMargins(p, p, p, p);
        stack->setSpacing(Theme::ipx(6));
    }

protected:
    void paintEvent(QPaintEvent*) override
    {
        QPainter painter(this);
        painter.setRenderHint(QPainter::Antialiasing);
        painter.fillPath(Paint::rounded(rect(), Theme::px(10)), Theme::surface());
    }
};

Button* button(const QString& title, const QString& symbol, Button::Kind kind, const char* name)
{
    auto* b = new Button(title, kind);
    b->setSymbol(symbol);
    b->setObjectName(QLatin1String(name));
    return b;
}

// An icon tile beside a column of words, as the status and the user-data panels open.
QHBoxLayout* tiledRow(const QString& symbol, QVBoxLayout*& words)
{
    // The row has no parent yet; the caller has to add it to a panel's stack, which also gives the
    // tile and the words their parent widget.
    auto* row = new QHBoxLayout;
    row->setSpacing(Theme::ipx(14));
    row->addWidget(new IconTile(symbol), 0, Qt::AlignTop);
    // Handed back through the reference, replacing the caller's null pointer, so that the caller
    // can fill the column.
    words = new QVBoxLayout;
    words->setSpacing(Theme::ipx(6));
    row->addLayout(words, 1);
    return row;
}

} // namespace

// A linear bar tinted orange: value out of 100.
class AppUpdatesView::ProgressBar : public QWidget {
public:
    ProgressBar()
    {
        setFixedHeight(Theme::ipx(6));
        setSizePolicy(QSizePolicy::Expanding, QSizePolicy::Fixed);
    }
    void setValue(double value)
    {
        // Keeps the fill inside the track: 130 is drawn as 100 and -5 as 0.
        value = std::clamp(value, 0.0, 100.0);
        // The driver's changes re-render the whole page, so an unchanged value is common and need
        // not repaint.
        if (value == value_) return;
        value_ = value;
        update();
    }

protected:
    void paintEvent(QPaintEvent*) override
    {
        QPainter painter(this);
        painter.setRenderHint(QPainter::Antialiasing);
        painter.fillPath(Paint::capsule(rect()), Theme::white(0.1));
        // At zero only the track is drawn. Otherwise the fill is a share of the width: 25 on a bar
        // 200 wide gives 50.
        if (value_ > 0) {
            QRectF done(0, 0, width() * value_ / 100.0, height());
            painter.fillPath(Paint::capsule(done), Theme::orange());
        }
    }

private:
    double value_ = 0;
};

AppUpdatesView::AppUpdatesView(AppUpdater& updater, FrameModel& frame, bool snapshot, QWidget* parent)
    : QWidget(parent), updater_(&updater), frame_(frame)
{
    // build() has to come first, because render() writes into the widgets it creates.
    build(snapshot);
    render(AppUpdatesState::of(updater));
    // With this page as the context object, Qt drops the connection when the page is destroyed, so
    // the lambda cannot run on a dead page.
    connect(&updater, &AppUpdater::changed, this, [this] {
        if (updater_) render(AppUpdatesState::of(*updater_));
    });
}

AppUpdatesView::AppUpdatesView(const AppUpdatesState& state, FrameModel& frame, bool snapshot, QWidget* parent)
    : QWidget(parent), frame_(frame)
{
    // Rendered once, with no driver connected: the page stays at the given state and its check
    // button does nothing when clicked.
    build(snapshot);
    render(state);
}

void AppUpdatesView::registerRoute(AppUpdater& updater)
{
    // The registered factory can outlive the updater. QPointer turns null when the updater is
    // destroyed, and the route then yields no page instead of using a dead object.
    QPointer<AppUpdater> driver(&updater);
    RouteView::registerPage(Page::appUpdates, [driver](const RouteMatch&, FrameModel& frame) -> QWidget* {
        if (!driver) return nullptr;
        return new AppUpdatesView(*driver, frame);
    });
}

void AppUpdatesView::back()
{
    frame_.navigate(QStringLiteral("/settings")); // only while unlocked
}

// ---- Building -----------------------------------------------------------------------------------

void AppUpdatesView::build(bool snapshot)
{
    auto* page = new SettingsPage(this, snapshot);
    auto* content = new QWidget;
    // Together with the expanding policy this lets the column grow with the window, but only up to
    // the limit.
    content->setMaximumWidth(Theme::ipx(760));
    content->setSizePolicy(QSizePolicy::Expanding, QSizePolicy::Preferred);
    auto* stack = new QVBoxLayout(content);
    stack->setContentsMargins(0, 0, 0, 0);
    stack->setSpacing(Theme::ipx(18));
    stack->addWidget(buildTitle());
    stack->addWidget(buildStatus());
    stack->addWidget(buildUserData());
    stack->addWidget(buildNotes());
    page->content()->addWidget(content);
}

QWidget* AppUpdatesView::buildTitle()
{
    auto* title = new QWidget;
    auto* row = new QHBoxLayout(title);
    row->setContentsMargins(0, 0, 0, 0);
    row->setSpacing(Theme::ipx(14));
    auto* arrow = new ArrowBackButton(title);
    arrow->setObjectName(QStringLiteral("back"));
    connect(arrow, &QAbstractButton::clicked, this, [this] { back(); });
    row->addWidget(arrow, 0, Qt::AlignVCenter);
    auto* texts = new QVBoxLayout;
    texts->setSpacing(Theme::ipx(4));
    texts->addWidget(makeLabel(QStringLiteral("App Updates"), Theme::font(26, Theme::Weight::bold), Theme::textPrimary()));
    texts->addWidget(wrapped(QStringLiteral("Ship the first install as a Linux package, then deliver future upgrades inside the app."),
                             Theme::font(14), Theme::textSecondary(), "subtitle"));
    row->addLayout(texts, 1);
    return title;
}

// The status panel: headline, badge and sentence; the progress; the facts; the buttons and why
// the check cannot run.
Panel* AppUpdatesView::buildStatus()
{
    auto* status = new Panel(20, 14);
    status->setObjectName(QStringLiteral("status"));
    // tiledRow() sets this; it must not be used before that call.
    QVBoxLayout* words = nullptr;
    QHBoxLayout* head = tiledRow(QStringLiteral("arrow.down.circle"), words);
    auto* headlineRow = new QHBoxLayout;
    headlineRow->setSpacing(Theme::ipx(8));
    // Starts empty like the other status labels; renderStatus() supplies the words. The stretch of
    // 1 gives the headline the spare width, so a long one wraps beside the badge.
    headline_ = wrapped(QString(), Theme::font(17, Theme::Weight::semibold), Theme::textPrimary(), "headline");
    headlineRow->addWidget(headline_, 1);
    // A lighter fill than other badges: the status texts keep 4.5:1 contrast.
    badge_ = new Badge(QString(), Theme::textSecondary(), 0.12);
    badge_->setObjectName(QStringLiteral("badge"));
    headlineRow->addWidget(badge_, 0, Qt::AlignTop);
    words->addLayout(headlineRow);
    description_ = wrapped(QString(), Theme::font(13), Theme::textSecondary(), "description");
    words->addWidget(description_);
    status->stack()->addLayout(head);
    // The progress box and the check note are built for every status and take no room while
    // hidden, so showing them later needs no new layout.
    status->stack()->addWidget(buildProgress());
    status->stack()->addLayout(buildFacts());
    status->stack()->addLayout(buildButtons());
    checkNote_ = wrapped(QString(), Theme::font(12), Theme::textSecondary(), "checkNote");
    status->stack()->addWidget(checkNote_);
    return status;
}

QWidget* AppUpdatesView::buildProgress()
{
    progress_ = new ProgressBox;
    progress_->setObjectName(QStringLiteral("progress"));
    auto* row = new QHBoxLayout;
    row->addWidget(makeLabel(QStringLiteral("Download progress"), Theme::font(13, Theme::Weight::semibold), Theme::textPrimary()));
    row->addStretch(1);
    progressText_ = makeLabel(QString(), Theme::font(12), Theme::textSecondary());
    progressText_->setObjectName(QStringLiteral("progressText"));
    row->addWidget(progressText_);
    // layout() returns a plain QLayout, which has no addLayout(). The cast relies on the
    // ProgressBox constructor having installed a QVBoxLayout.
    static_cast<QVBoxLayout*>(progress_->layout())->addLayout(row);
    progressBar_ = new ProgressBar;
    progress_->layout()->addWidget(progressBar_);
    return progress_;
}

QLayout* AppUpdatesView::buildFacts()
{
    // Left empty here: renderFacts() adds cells once the number of facts is known.
    factGrid_ = new QGridLayout;
    factGrid_->setVerticalSpacing(Theme::ipx(12));
    factGrid_->setHorizontalSpacing(Theme::ipx(10));
    // Equal stretch lets both columns share the spare width evenly.
    factGrid_->setColumnStretch(0, 1);
    factGrid_->setColumnStretch(1, 1);
    return factGrid_;
}

// A fact is its label over its value, two to a row.
AppUpdatesView::Fact AppUpdatesView::addFact(std::size_t index)
{
    // A cell is a layout, not a widget, so it cannot be hidden as a whole; the labels are returned
    // for renderFacts() to show or hide them.
    auto* cell = new QVBoxLayout;
    cell->setSpacing(Theme::ipx(3));
    Fact fact{makeLabel(QString(), Theme::font(12, Theme::Weight::semibold), Theme::textPrimary()),
              makeLabel(QString(), Theme::font(13), Theme::textSecondary())};
    fact.value->setObjectName(QStringLiteral("fact%1").arg(index));
    cell->addWidget(fact.label);
    cell->addWidget(fact.value);
    // Index 3 gives row 1, column 1, the right-hand cell of the second row.
    factGrid_->addLayout(cell, static_cast<int>(index / 2), static_cast<int>(index % 2));
    return fact;
}

QLayout* AppUpdatesView::buildButtons()
{
    // Check is the only permanent button and stays at place 0; renderButtons() counts the places
    // of the others from it.
    buttons_ = new QHBoxLayout;
    check_ = button(QString(), QStringLiteral("arrow.clockwise"), Button::Kind::secondary, "check");
    connect(check_, &QAbstractButton::clicked, this, [this] {
        if (updater_) updater_->check();
    });
    buttons_->addWidget(check_);
    return buttons_;
}

Panel* AppUpdatesView::buildUserData()
{
    // Fixed text that no status changes, so none of its widgets are kept for rendering.
    auto* userData = new Panel(20, 14);
    QVBoxLayout* words = nullptr;
    QHBoxLayout* row = tiledRow(QStringLiteral("checkmark.shield"), words);
    words->addWidget(makeLabel(QStringLiteral("User data stays in place"), Theme::font(17, Theme::Weight::semibold), Theme::textPrimary()));
    words->addWidget(wrapped(
        QStringLiteral("Kovra updates replace the installed app bundle only. Wallet data, app settings, and encrypted "
                       "secrets stay in the user data directory and system keychain, so users keep their existing setup "
                       "after upgrading."),
        Theme::font(13), Theme::textSecondary()));
    userData->stack()->addLayout(row);
    return userData;
}

Panel* AppUpdatesView::buildNotes()
{
    // Only the title exists at first; renderNotes() appends the lines under it.
    notes_ = new Panel(20, 14);
    notes_->setObjectName(QStringLiteral("notes"));
    notesTitle_ = wrapped(QString(), Theme::font(17, Theme::Weight::semibold), Theme::textPrimary(), "notesTitle");
    notes_->stack()->addWidget(notesTitle_);
    return notes_;
}

// ---- Rendering ----------------------------------------------------------------------------------

void AppUpdatesView::render(const AppUpdatesState& state)
{
    // Must be set before the calls below, since each of them reads its section from texts_. No
    // date writer is passed, so dates use the default wording.
    texts_ = AppUpdatesTexts::of(state);
    renderStatus();
    renderProgress();
    renderFacts();
    renderButtons();
    renderNotes();
}

void AppUpdatesView::renderStatus()
{
    headline_->setText(texts_.headline);
    badge_->setText(texts_.badge);
    badge_->setColor(colourOf(texts_.badgeTone));
    description_->setText(texts_.description);
}

void AppUpdatesView::renderProgress()
{
    // The text and bar are updated even while the box is hidden, so no old percentage appears when
    // it is shown again.
    progress_->setVisible(texts_.showsProgress);
    progressText_->setText(texts_.progressText);
    progressBar_->setValue(texts_.progressValue);
}

void AppUpdatesView::renderFacts()
{
    // Cells are only ever added. The current count is the new cell's index, so the first render
    // with four facts creates cells 0 to 3 and later ones reuse them.
    const auto& facts = texts_.facts;
    while (facts_.size() < facts.size()) facts_.push_back(addFact(facts_.size()));
    for (std::size_t i = 0; i < facts_.size(); ++i) {
        // Cells beyond the current facts keep their old text but are hidden.
        const bool shown = i < facts.size();
        if (shown) {
            facts_[i].label->setText(facts[i].label);
            facts_[i].value->setText(facts[i].value);
        }
        facts_[i].label->setVisible(shown);
        facts_[i].value->setVisible(shown);
    }
}

void AppUpdatesView::renderButtons()
{
    check_->setText(texts_.checkTitle);
    check_->setEnabled(texts_.checkEnabled);
    // Download and restart follow the check, in that order, only while offered.
    auto offer = [this](QPointer<Button>& slot, bool shown, int place, auto make) {
        // Acts only on a change between offered and not offered; a button already in the right
        // state is kept through repeated renders.
        if (shown && !slot) {
            slot = make();
            buttons_->insertWidget(place, slot);
        } else if (!shown && slot) {
            // Deleting the widget also takes it out of the layout and nulls the QPointer, so the
            // next offer builds a new button.
            delete slot;
        }
    };
    offer(download_, texts_.showsDownload, 1, [this] {
        auto* download = button(QStringLiteral("Download Update"), QStringLiteral("arrow.down.circle"), Button::Kind::primary,
                                "download");
        connect(download, &QAbstractButton::clicked, this, [this] {
            if (updater_) updater_->check();
        });
        return download;
    });
    // Set on each render, not in the maker, because an existing button is not made again.
    if (download_) download_->setEnabled(texts_.downloadEnabled);
    // Evaluated after the download button has been settled: restart goes to place 2 behind it, or
    // to place 1 directly after the check.
    offer(restart_, texts_.showsRestart, download_ ? 2 : 1, [this] {
        auto* restart = button(QStringLiteral("Restart and Update"), QStringLiteral("arrow.counterclockwise"),
                               Button::Kind::primary, "restart");
        connect(restart, &QAbstractButton::clicked, this, [this] {
            if (updater_) updater_->installAndRestart();
        });
        return restart;
    });
    checkNote_->setText(texts_.checkNote);
    // Hidden when empty, so the panel keeps no blank line and spacing for it.
    checkNote_->setVisible(!texts_.checkNote.isEmpty());
}

void AppUpdatesView::renderNotes()
{
    notes_->setVisible(texts_.notesTitle.has_value());
    notesTitle_->setText(texts_.notesTitle.value_or(QString()));
    // The lines made before are reused; the surplus is hidden.
    const QStringList& lines = texts_.notes;
    while (noteLines_.size() < static_cast<std::size_t>(lines.size())) {
        noteLines_.push_back(wrapped(QString(), Theme::font(13), Theme::textSecondary()));
        // Added to the panel before setVisible() is called below: a widget shown without a parent
        // would open as a window of its own.
        notes_->stack()->addWidget(noteLines_.back());
    }
    for (std::size_t i = 0; i < noteLines_.size(); ++i) {
        const bool shown = i < static_cast<std::size_t>(lines.size());
        if (shown) noteLines_[i]->setText(lines[static_cast<qsizetype>(i)]);
        noteLines_[i]->setVisible(shown);
    }
}

} // namespace kovra
