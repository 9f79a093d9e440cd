// Renders the kit gallery, the main layout and the onboarding screens to PNG files for review:
//   QT_QPA_PLATFORM=offscreen shots [output folder]          (default: build/shots)
//   QT_QPA_PLATFORM=offscreen shots --artwork <svg folder> <image folder>
//   QT_QPA_PLATFORM=xcb shots --screen <file.png>            (grabs the whole X display)
//   QT_QPA_PLATFORM=offscreen shots --local <output folder>  (the real window over the local
//                                                             stand-in: run through tools/shots/local)
// The second form renders the artwork sources whose image names end in .png.
#include <QApplication>
#include <QDir>
#include <QPainter>
#include <QScreen>
#include <QSvgRenderer>
#include <QHBoxLayout>
#include <QVBoxLayout>

#include <cstdio>

#include "App/FrameModel.hpp"
#include "App/Zoom.hpp"
#include "Encoding/Json.hpp"
#include "Gallery.hpp"
#include "Kit/AppLayoutView.hpp"
#include "Kit/Button.hpp"
#include "Kit/Fields.hpp"
#include "Kit/ModalHost.hpp"
#include "Kit/Motion.hpp"
#include "Kit/PageKit.hpp"
#include "Kit/Portal/VantriAtmosphere.hpp"
#include "Kit/RouteView.hpp"
#include "Kit/SidebarView.hpp"
#include "Kit/Theme.hpp"
#include "Kit/TokenRow.hpp"
#include "LocalShots.hpp"
#include "OnboardingShots.hpp"
#include "Shell/AboutBox.hpp"
#include "Views/Onboarding/AuthHost.hpp"
#include "Views/Onboarding/RootView.hpp"
#include "Views/Settings/AppUpdatesView.hpp"

using namespace kovra;

namespace {

// Shows the widget, lets its layouts settle and writes it at its current size. The folder must
// exist already. A failure is printed and returned, leaving the caller to decide whether to go on;
// calling it again on the same widget pictures its new state.
bool save(QWidget& widget, const QString& path)
{
    widget.show();
    // A new size travels through a few posted layout requests.
    for (int i = 0; i < 5; ++i) QApplication::processEvents();
    // Renders the widget and its children directly rather than copying the display, so it also
    // works on the offscreen platform.
    QImage image = widget.grab().toImage();
    bool ok = image.save(path);
    std::printf("%s %s\n", ok ? "wrote" : "FAILED", qPrintable(path));
    return ok;
}

// Draws each source at 256 by 256 pixels and stops with exit code 1 at the first image that cannot
// be written. The target folder is not created here.
int renderArtwork(const QString& from, const QString& to)
{
    const char* names[] = {"vantri-orbit-logo", "arbitrum", "solana", "Ulvar_icon", "tray-icon"};
    for (const char* name : names) {
        QSvgRenderer renderer(QDir(from).filePath(QString::fromLatin1(name) + ".svg"));
        QImage image(256, 256, QImage::Format_ARGB32_Premultiplied);
        // A new QImage holds uninitialised memory, so without this the uncovered parts would show
        // noise instead of transparency.
        image.fill(Qt::transparent);
        QPainter painter(&image);
        painter.setRenderHint(QPainter::Antialiasing);
        renderer.render(&painter);
        // Painting is ended before the image is read for saving.
        painter.end();
        if (!image.save(QDir(to).filePath(QString::fromLatin1(name) + ".png"))) return 1;
    }
    return 0;
}

// The application wraps every route view in the portal's backdrop (and its gate, left out here).
void withBackdrop(FrameModel& model)
{
    // A wrapper the model already has is kept, so calling this twice for one model is harmless.
    if (!model.wrapRouteView) model.wrapRouteView = &VantriAtmosphere::around;
}

// A window as the application shows it: the frame over a root that hosts the modals.
struct Window {
    // Owns the whole widget tree; the two pointers below refer to children of it and must not be
    // deleted. The model is held by reference, so it has to be declared before the window and
    // outlive it.
    QWidget root;
    AppLayoutView* layout;
    ModalHost* host;
    explicit Window(FrameModel& model, QSize size = {1280, 820})
    {
        root.resize(size);
        root.setAutoFillBackground(true);
        auto* stack = new QVBoxLayout(&root);
        stack->setContentsMargins(0, 0, 0, 0);
        // Set before the layout is built, so that its first route view can already be wrapped.
        withBackdrop(model);
        layout = new AppLayoutView(model, &root);
        stack->addWidget(layout);
        // Kept out of the stack layout, so the modal host takes no room from the frame.
        host = new ModalHost(&root);
    }
};

// A sample screen assembled from the kit, to judge a whole page in the frame.
QWidget* samplePage(const RouteMatch&, FrameModel&)
{
    // Returned without a parent, as a page factory does: the route view that asked for the page
    // takes it over.
    auto* page = new ContentPage(620, true);
    auto* title = new PageTitle(QStringLiteral("Wallet"), QStringLiteral("Main account"));
    title->addBackButton();
    page->content()->addWidget(title);
    page->content()->addWidget(new WalletAddressPill(QStringLiteral("0x52908400098527886E0F7030069857D2E4169EE7")));
    auto* panel = new Panel(20, 14);
    panel->stack()->addWidget(new FieldLabel(QStringLiteral("Total balance")));
    panel->stack()->addWidget(makeLabel(QStringLiteral("$4,120.77"), Theme::font(30, Theme::Weight::bold), Theme::textPrimary()));
    auto* actions = new QHBoxLayout;
    actions->addWidget(new Button(QStringLiteral("Send"), Button::Kind::primary));
    actions->addWidget(new Button(QStringLiteral("Receive"), Button::Kind::secondary));
    panel->stack()->addLayout(actions);
    page->content()->addWidget(panel);
    page->content()->addWidget(new SearchField(QStringLiteral("Search tokens")));
    // Builds a token record of the kind TokenRow reads. A null icon leaves the key out altogether
    // rather than storing an empty name.
    auto token = [](const char* symbol, const char* name, double balance, double rate, const char* icon) {
        Json t = Json::emptyObject();
        t.set("symbol", symbol);
        t.set("name", name);
        t.set("networkSymbol", "ETH");
        t.set("balance", balance);
        t.set("usdRate", rate);
        if (icon) t.set("icon", icon);
        return t;
    };
    // The three rows cover a balance with many decimals, an ordinary one worth 410.5 x 0.62 =
    // 254.51 dollars, and a zero balance without an icon. Their click handlers do nothing.
    page->content()->addWidget(new TokenRow(token("ETH", "Ether", 1.2345678, 3120.55, "ethereum.svg"), [] {}));
    page->content()->addWidget(new TokenRow(token("MATIC", "Polygon", 410.5, 0.62, "matic.svg"), [] {}));
    page->content()->addWidget(new TokenRow(token("USDC", "USD Coin", 0, 1, nullptr), [] {}));
    page->content()->addWidget(new Skeleton(64));
    page->content()->addStretch(1);
    return page;
}

// The updates page in one status, with the values the driver would hold then.
AppUpdatesState updatesState(UpdateStatus status)
{
    // Fields that do not belong to the status keep their defaults, so the page is drawn with just
    // what is set below.
    AppUpdatesState state;
    state.status = status;
    state.currentVersion = "0.1.0";
    state.hasFramework = status != UpdateStatus::unsupported;
    // A fixed moment instead of the current time, so the dates do not change from one run to the
    // next.
    auto checked = AppUpdatesState::Time(std::chrono::seconds(1'796'119'200));
    // These three statuses all imply a known release, so they share its version, name, date and
    // notes.
    bool found = status == UpdateStatus::available || status == UpdateStatus::downloading
        || status == UpdateStatus::downloaded;
    // Every status but idle and unsupported has a time of the last check, including checking
    // itself and error.
    if (status != UpdateStatus::idle && status != UpdateStatus::unsupported) state.checkedAt = checked;
    if (found) {
        state.availableVersion = "0.2.0";
        state.releaseName = "Kovra 0.2.0";
        // 26 hours is 93,600 seconds, which puts the release at 1,796,025,600, on an earlier day
        // than the check.
        state.releaseDate = checked - std::chrono::hours(26);
        state.releaseNotes = {"Faster portfolio sync, a clearer swap confirmation and fixes for Solana token balances."};
    }
    // The full 100 percent is set for a finished download alone; a running one keeps the default
    // progress.
    if (status == UpdateStatus::downloaded) {
        state.downloadedVersion = "0.2.0";
        state.progressPercent = 100.0;
    }
    if (status == UpdateStatus::error)
        state.error = "The update could not be installed: Kovra's folder /usr/bin cannot be written to (Permission denied).";
    return state;
}

} // namespace

// The special forms are recognised by argument count and first argument, and each returns before
// the gallery run begins. Otherwise the first argument is the output folder. The gallery run
// carries on after a failed picture and exits with 0 only if all were written.
int main(int argc, char** argv)
{
    QApplication app(argc, argv);
    // The theme goes on before any widget is made, since widgets take fonts and colours from it as
    // they are built.
    Theme::apply(app);
    // The whole display as it is, e.g. a running Kovra under Xvfb (needs QT_QPA_PLATFORM=xcb).
    if (argc == 3 && QString::fromLocal8Bit(argv[1]) == "--screen") {
        QScreen* screen = QGuiApplication::primaryScreen();
        // Window id 0 stands for the whole screen in Qt. A missing screen ends in the FAILED line
        // rather than a null access.
        bool ok = screen && screen->grabWindow(0).save(QString::fromLocal8Bit(argv[2]));
        std::printf("%s %s\n", ok ? "wrote" : "FAILED", argv[2]);
        return ok ? 0 : 1;
    }
    if (argc == 3 && QString::fromLocal8Bit(argv[1]) == "--local") {
        QDir().mkpath(QString::fromLocal8Bit(argv[2]));
        return shots::renderLocal(QString::fromLocal8Bit(argv[2])) ? 0 : 1;
    }
    if (argc == 4 && QString::fromLocal8Bit(argv[1]) == "--artwork")
        return renderArtwork(QString::fromLocal8Bit(argv[2]), QString::fromLocal8Bit(argv[3]));

    // The default is relative to the working directory, so run it from the project's root to find
    // the pictures there.
    QString out = argc > 1 ? QString::fromLocal8Bit(argv[1]) : QStringLiteral("build/shots");
    QDir().mkpath(out);
    // Without animations a sheet or page is drawn in its final state, not part of the way through
    // a transition.
    Motion::setAnimated(false);
    bool ok = true;

    {
        QWidget* gallery = shots::makeGallery();
        gallery->resize(1970, 1480);
        ok &= save(*gallery, out + "/kit-gallery.png");
        // The gallery has no parent to delete it.
        delete gallery;
    }
    {
        // Each block makes its own model, so no key, route or update status carries over from the
        // picture before.
        FrameModel model;
        model.shell().setState(AuthSession::State::unlocked);
        Window window(model);
        ok &= save(window.root, out + "/layout-empty.png");
    }
    {
        FrameModel model;
        model.shell().setState(AuthSession::State::unlocked);
        model.setPublicKey(QStringLiteral("0x52908400098527886E0F7030069857D2E4169EE7"));
        model.setUpdateStatus(UpdateStatus::available);
        Window window(model);
        // One window serves the four pictures that follow, so each shows what the navigation just
        // above it has set.
        model.navigator().go(QStringLiteral("/settings/networks"));
        ok &= save(window.root, out + "/layout-settings.png");
        model.navigator().go(QStringLiteral("/vantri-support/feedback"));
        ok &= save(window.root, out + "/layout-support.png");
        // The last segment is not a valid percent escape, as Z is not a hexadecimal digit.
        model.navigator().go(QStringLiteral("/wallet/tx/%ZZ"));
        ok &= save(window.root, out + "/layout-pending.png");
        // Presented over the route of the previous picture, which is still open.
        window.layout->sidebar()->addWalletSheet()->setPresented(true);
        ok &= save(window.root, out + "/layout-modal.png");
    }
    {
        FrameModel model;
        model.shell().setState(AuthSession::State::unlocked);
        model.setPublicKey(QStringLiteral("0x52908400098527886E0F7030069857D2E4169EE7"));
        // Page registrations are shared by all models, not kept in this one. It is registered
        // before navigating, so the route finds it.
        RouteView::registerPage(Page::walletHome, samplePage);
        Window window(model);
        model.navigator().go(QStringLiteral("/wallet"));
        ok &= save(window.root, out + "/layout-sample-page.png");
        // Removes the sample page again, or later windows opening the wallet route would show it.
        RouteView::registerPage(Page::walletHome, {});
    }
    {
        // The zoom is global and is set before the widgets are built, so they are sized with it.
        Theme::setZoom(0.8);
        FrameModel model;
        model.shell().setState(AuthSession::State::unlocked);
        model.setUpdateStatus(UpdateStatus::downloading);
        // The default window scaled by the same 0.8: 1280 becomes 1024 and 820 becomes 656, so the
        // proportions match the unzoomed pictures.
        Window window(model, {1024, 656});
        model.navigator().go(QStringLiteral("/settings/updates"));
        ok &= save(window.root, out + "/layout-zoom-80.png");
        Theme::setZoom(1.0);
    }
    // The settings frame in a window of the default size across the zoom range (the View menu's
    // bounds and three steps up): what does not fit scrolls, nothing is squeezed.
    {
        // The factory keeps its own copy of the state, so one registration serves all three
        // windows of the loop.
        AppUpdatesState state = updatesState(UpdateStatus::available);
        RouteView::registerPage(Page::appUpdates, [state](const RouteMatch&, FrameModel& frame) -> QWidget* {
            return new AppUpdatesView(state, frame);
        });
        for (const auto& [zoom, name] : {std::pair{Zoom::smallest, "min"}, std::pair{1.3, "130"}, std::pair{Zoom::largest, "max"}}) {
            Theme::setZoom(zoom);
            // Shared by the host and the model, so it is declared first and destroyed last;
            // unlocking it below reaches both.
            ShellState shell;
            AuthHost host(shell, nullptr);
            FrameModel model(shell);
            model.setPublicKey(QStringLiteral("0x52908400098527886E0F7030069857D2E4169EE7"));
            model.setUpdateStatus(UpdateStatus::available);
            // This block builds its own window around RootView instead of using the helper struct,
            // so the backdrop has to be set here.
            withBackdrop(model);
            QWidget window;
            // A fixed size rather than a resize: at a large zoom the layout's minimum size could
            // otherwise enlarge the window and hide the scrolling this picture is meant to show.
            window.setFixedSize(1200, 800);
            auto* stack = new QVBoxLayout(&window);
            stack->setContentsMargins(0, 0, 0, 0);
            stack->addWidget(new RootView(host, model));
            // Unlocked after the root view exists, so it moves to the frame through the shared
            // state, as it would for a person; the settings route is opened after that.
            shell.setState(AuthSession::State::unlocked);
            model.navigator().go(QStringLiteral("/settings/updates"));
            ok &= save(window, out + "/layout-settings-zoom-" + name + ".png");
        }
        // Both the zoom and the page registration outlive the block, so they are put back for the
        // pictures that follow.
        Theme::setZoom(1.0);
        RouteView::registerPage(Page::appUpdates, {});
    }
    {
        const std::pair<UpdateStatus, const char*> statuses[] = {
            {UpdateStatus::idle, "idle"},           {UpdateStatus::unsupported, "unsupported"},
            {UpdateStatus::checking, "checking"},   {UpdateStatus::available, "available"},
            {UpdateStatus::notAvailable, "not-available"}, {UpdateStatus::downloading, "downloading"},
            {UpdateStatus::downloaded, "downloaded"}, {UpdateStatus::error, "error"},
        };
        for (const auto& [status, name] : statuses) {
            FrameModel model;
            model.shell().setState(AuthSession::State::unlocked);
            model.setPublicKey(QStringLiteral("0x52908400098527886E0F7030069857D2E4169EE7"));
            model.setUpdateStatus(status);
            // The frame gets its status from the model and the page from this state; both come
            // from the same loop value, so they agree.
            AppUpdatesState state = updatesState(status);
            // Registered anew in each round, because the factory holds a copy of that round's
            // state; the new entry replaces the last one.
            RouteView::registerPage(Page::appUpdates, [state](const RouteMatch&, FrameModel& frame) -> QWidget* {
                return new AppUpdatesView(state, frame);
            });
            Window window(model, {1280, 900});
            model.navigator().go(QStringLiteral("/settings/updates"));
            ok &= save(window.root, out + "/updates-" + name + ".png");
        }
        RouteView::registerPage(Page::appUpdates, {});
    }
    {
        AboutBox about;
        ok &= save(about, out + "/about.png");
    }
    // Runs last, with the zoom back at 1.0 and the pages registered above removed.
    ok &= shots::renderOnboarding(out);
    return ok ? 0 : 1;
}
