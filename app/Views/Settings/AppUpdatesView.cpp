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
    colour.setAlphaF(static_cast<float>(opacity));
    return colour;
}

QLabel* wrapped(const QString& text, const QFont& font, const QColor& colour, const char* name = nullptr)
{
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
        double size = Theme::px(20);
        QPixmap pixmap = Symbols::pixmap(symbol_, Theme::orange(), size, false, devicePixelRatioF());
        painter.drawPixmap(QPointF((width() - size) / 2, (height() - size) / 2), pixmap);
    }

private:
    QString symbol_;
};

// A linear bar tinted orange: value out of 100.
class ProgressBar : public QWidget {
public:
    explicit ProgressBar(double value) : value_(std::clamp(value, 0.0, 100.0))
    {
        setFixedHeight(Theme::ipx(6));
        setSizePolicy(QSizePolicy::Expanding, QSizePolicy::Fixed);
    }

protected:
    void paintEvent(QPaintEvent*) override
    {
        QPainter painter(this);
        painter.setRenderHint(QPainter::Antialiasing);
        painter.fillPath(Paint::capsule(rect()), Theme::white(0.1));
        if (value_ > 0) {
            QRectF done(0, 0, width() * value_ / 100.0, height());
            painter.fillPath(Paint::capsule(done), Theme::orange());
        }
    }

private:
    double value_;
};

// The surface box around the download progress.
class ProgressBox : public QWidget {
public:
    ProgressBox()
    {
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

QWidget* settingsTitle(QObject* receiver, const std::function<void()>& back)
{
    auto* title = new QWidget;
    auto* row = new QHBoxLayout(title);
    row->setContentsMargins(0, 0, 0, 0);
    row->setSpacing(Theme::ipx(14));
    auto* arrow = new ArrowBackButton(title);
    arrow->setObjectName(QStringLiteral("back"));
    QObject::connect(arrow, &QAbstractButton::clicked, receiver, back);
    row->addWidget(arrow, 0, Qt::AlignVCenter);
    auto* texts = new QVBoxLayout;
    texts->setSpacing(Theme::ipx(4));
    texts->addWidget(makeLabel(QStringLiteral("App Updates"), Theme::font(26, Theme::Weight::bold), Theme::textPrimary()));
    texts->addWidget(wrapped(QStringLiteral("Ship the first install as a Linux package, then deliver future upgrades inside the app."),
                             Theme::font(14), Theme::textSecondary(), "subtitle"));
    row->addLayout(texts, 1);
    return title;
}

Button* button(const QString& title, const QString& symbol, Button::Kind kind, bool enabled, const char* name)
{
    auto* b = new Button(title, kind);
    b->setSymbol(symbol);
    b->setEnabled(enabled);
    b->setObjectName(QLatin1String(name));
    return b;
}

} // namespace

AppUpdatesView::AppUpdatesView(AppUpdater& updater, FrameModel& frame, bool snapshot, QWidget* parent)
    : QWidget(parent), updater_(&updater), frame_(frame)
{
    build(snapshot);
    render(AppUpdatesState::of(updater));
    connect(&updater, &AppUpdater::changed, this, [this] {
        if (updater_) render(AppUpdatesState::of(*updater_));
    });
}

AppUpdatesView::AppUpdatesView(const AppUpdatesState& state, FrameModel& frame, bool snapshot, QWidget* parent)
    : QWidget(parent), frame_(frame)
{
    build(snapshot);
    render(state);
}

void AppUpdatesView::registerRoute(AppUpdater& updater)
{
    QPointer<AppUpdater> driver(&updater);
    RouteView::registerPage(Page::appUpdates, [driver](const RouteMatch&, FrameModel& frame) -> QWidget* {
        if (!driver) return nullptr;
        return new AppUpdatesView(*driver, frame);
    });
}

void AppUpdatesView::build(bool snapshot)
{
    page_ = new SettingsPage(this, snapshot);
}

void AppUpdatesView::back()
{
    frame_.navigate(QStringLiteral("/settings")); // only while unlocked
}

void AppUpdatesView::render(const AppUpdatesState& state)
{
    texts_ = AppUpdatesTexts::of(state);
    const AppUpdatesTexts& t = texts_;
    delete content_;
    content_ = new QWidget;
    content_->setMaximumWidth(Theme::ipx(760));
    content_->setSizePolicy(QSizePolicy::Expanding, QSizePolicy::Preferred);
    auto* stack = new QVBoxLayout(content_);
    stack->setContentsMargins(0, 0, 0, 0);
    stack->setSpacing(Theme::ipx(18));
    stack->addWidget(settingsTitle(this, [this] { back(); }));

    // Status.
    auto* status = new Panel(20, 14);
    status->setObjectName(QStringLiteral("status"));
    auto* head = new QHBoxLayout;
    head->setSpacing(Theme::ipx(14));
    head->addWidget(new IconTile(QStringLiteral("arrow.down.circle")), 0, Qt::AlignTop);
    auto* words = new QVBoxLayout;
    words->setSpacing(Theme::ipx(6));
    auto* headlineRow = new QHBoxLayout;
    headlineRow->setSpacing(Theme::ipx(8));
    headlineRow->addWidget(wrapped(t.headline, Theme::font(17, Theme::Weight::semibold), Theme::textPrimary(), "headline"), 1);
    // A lighter fill than other badges: the status texts keep 4.5:1 contrast.
    auto* badge = new Badge(t.badge, colourOf(t.badgeTone), 0.12);
    badge->setObjectName(QStringLiteral("badge"));
    headlineRow->addWidget(badge, 0, Qt::AlignTop);
    words->addLayout(headlineRow);
    words->addWidget(wrapped(t.description, Theme::font(13), Theme::textSecondary(), "description"));
    head->addLayout(words, 1);
    status->stack()->addLayout(head);

    if (t.showsProgress) {
        auto* box = new ProgressBox;
        box->setObjectName(QStringLiteral("progress"));
        auto* row = new QHBoxLayout;
        row->addWidget(makeLabel(QStringLiteral("Download progress"), Theme::font(13, Theme::Weight::semibold), Theme::textPrimary()));
        row->addStretch(1);
        QLabel* percent = makeLabel(t.progressText, Theme::font(12), Theme::textSecondary());
        percent->setObjectName(QStringLiteral("progressText"));
        row->addWidget(percent);
        static_cast<QVBoxLayout*>(box->layout())->addLayout(row);
        box->layout()->addWidget(new ProgressBar(t.progressValue));
        status->stack()->addWidget(box);
    }

    auto* grid = new QGridLayout;
    grid->setVerticalSpacing(Theme::ipx(12));
    grid->setHorizontalSpacing(Theme::ipx(10));
    for (std::size_t i = 0; i < t.facts.size(); ++i) {
        auto* fact = new QVBoxLayout;
        fact->setSpacing(Theme::ipx(3));
        fact->addWidget(makeLabel(t.facts[i].label, Theme::font(12, Theme::Weight::semibold), Theme::textPrimary()));
        QLabel* value = makeLabel(t.facts[i].value, Theme::font(13), Theme::textSecondary());
        value->setObjectName(QStringLiteral("fact%1").arg(i));
        fact->addWidget(value);
        grid->addLayout(fact, static_cast<int>(i / 2), static_cast<int>(i % 2));
    }
    grid->setColumnStretch(0, 1);
    grid->setColumnStretch(1, 1);
    status->stack()->addLayout(grid);

    auto* buttons = new QHBoxLayout;
    auto* check = button(t.checkTitle, QStringLiteral("arrow.clockwise"), Button::Kind::secondary, t.checkEnabled, "check");
    connect(check, &QAbstractButton::clicked, this, [this] {
        if (updater_) updater_->check();
    });
    buttons->addWidget(check);
    if (t.showsDownload) {
        auto* download = button(QStringLiteral("Download Update"), QStringLiteral("arrow.down.circle"), Button::Kind::primary,
                                t.downloadEnabled, "download");
        connect(download, &QAbstractButton::clicked, this, [this] {
            if (updater_) updater_->check();
        });
        buttons->addWidget(download);
    }
    if (t.showsRestart) {
        auto* restart = button(QStringLiteral("Restart and Update"), QStringLiteral("arrow.counterclockwise"),
                               Button::Kind::primary, true, "restart");
        connect(restart, &QAbstractButton::clicked, this, [this] {
            if (updater_) updater_->installAndRestart();
        });
        buttons->addWidget(restart);
    }
    status->stack()->addLayout(buttons);
    if (!t.checkNote.isEmpty()) status->stack()->addWidget(wrapped(t.checkNote, Theme::font(12), Theme::textSecondary(), "checkNote"));
    stack->addWidget(status);

    // User data.
    auto* userData = new Panel(20, 14);
    auto* dataRow = new QHBoxLayout;
    dataRow->setSpacing(Theme::ipx(14));
    dataRow->addWidget(new IconTile(QStringLiteral("checkmark.shield")), 0, Qt::AlignTop);
    auto* dataWords = new QVBoxLayout;
    dataWords->setSpacing(Theme::ipx(6));
    dataWords->addWidget(makeLabel(QStringLiteral("User data stays in place"), Theme::font(17, Theme::Weight::semibold), Theme::textPrimary()));
    dataWords->addWidget(wrapped(
        QStringLiteral("Kovra updates replace the installed app bundle only. Wallet data, app settings, and encrypted "
                       "secrets stay in the user data directory and system keychain, so users keep their existing setup "
                       "after upgrading."),
        Theme::font(13), Theme::textSecondary()));
    dataRow->addLayout(dataWords, 1);
    userData->stack()->addLayout(dataRow);
    stack->addWidget(userData);

    // Release notes.
    if (t.notesTitle) {
        auto* notes = new Panel(20, 14);
        notes->setObjectName(QStringLiteral("notes"));
        notes->stack()->addWidget(wrapped(*t.notesTitle, Theme::font(17, Theme::Weight::semibold), Theme::textPrimary(), "notesTitle"));
        for (const QString& line : t.notes) notes->stack()->addWidget(wrapped(line, Theme::font(13), Theme::textSecondary()));
        stack->addWidget(notes);
    }
    page_->content()->addWidget(content_);
}

} // namespace kovra
