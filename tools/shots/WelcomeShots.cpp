#include "WelcomeShots.hpp"

#include "ShotSteps.hpp"

#include <cstdio>

#include <QCoreApplication>
#include <QHBoxLayout>
#include <QVBoxLayout>

#include "App/ActiveAccount.hpp"
#include "App/AppModel.hpp"
#include "Kit/Fields.hpp"
#include "Kit/Motion.hpp"
#include "Kit/Portal/VantriAtmosphere.hpp"
#include "Kit/Portal/VantriForm.hpp"
#include "Kit/Theme.hpp"
#include "Views/Portal/AppPortalHost.hpp"
#include "Views/Portal/VantriNameAgentModel.hpp"
#include "Views/Portal/VantriNameAgentView.hpp"
#include "Views/Portal/VantriWelcomeModel.hpp"
#include "Views/Portal/VantriWelcomeView.hpp"

namespace kovra::shots {
namespace {

// A page in a window of its own.
template <typename View>
struct Window {
    std::unique_ptr<QWidget> window = std::make_unique<QWidget>();
    View* view;
    explicit Window(View* made) : view(made)
    {
        auto* column = new QVBoxLayout(window.get());
        column->setContentsMargins(0, 0, 0, 0);
        column->addWidget(view);
        view->setParent(window.get());
        window->resize(1100, 760);
        window->show();
    }
};

// The form pieces on the portal backdrop: a card holding a caption, an error line and the large
// buttons, each style normal, pressed, disabled and busy.
bool renderPieces(const QString& folder, const LocalTools& tools)
{
    QWidget window;
    auto* outer = new QVBoxLayout(&window);
    outer->setContentsMargins(0, 0, 0, 0);
    auto* inside = new QWidget;
    auto* column = new QVBoxLayout(inside);
    column->setContentsMargins(40, 40, 40, 40);
    auto* card = new VantriFormCard(620);
    card->content()->addWidget(new VantriEyebrow("Withdrawal complete", Theme::Portal::green()));
    card->content()->addWidget(new VantriEyebrow("Vantri Liquidity Portal", Theme::Portal::orange2()));
    card->content()->addWidget(new VantriErrorText("Wallet is not on the whitelist. Email ops@vantri.invalid to request access."));
    for (bool primary : {true, false}) {
        auto* row = new QHBoxLayout;
        row->setSpacing(12);
        auto add = [&](const QString& text, bool enabled, bool down, bool busy) {
            auto* button = new VantriLargeButton(text, primary);
            button->setEnabled(enabled);
            button->setDown(down);
            button->setBusy(busy);
            row->addWidget(button);
        };
        add(primary ? "Get Started" : "Back to Wallet", true, false, false);
        add("Pressed", true, true, false);
        add("Disabled", false, false, false);
        add(primary ? "Connecting..." : "Saving...", false, false, true);
        row->addStretch(1);
        card->content()->addLayout(row);
    }
    column->addWidget(card, 0, Qt::AlignHCenter | Qt::AlignTop);
    column->addStretch(1);
    outer->addWidget(VantriAtmosphere::around(inside, nullptr));
    window.resize(720, 380);
    window.show();
    tools.settle(200);
    return tools.save(window, folder + "/portal-form-pieces.png");
}

} // namespace

bool renderWelcome(AppModel& model, const QString& folder, const LocalTools& tools)
{
    if (!model.activeAccount().publicKey()) {
        std::fprintf(stderr, "shots --local: no active account\n");
        return false;
    }
    const std::string wallet = *model.activeAccount().publicKey();
    // Away from the pages' own routes, so that neither page navigates.
    model.shell().go(QStringLiteral("/wallet"));
    AppPortalHost host(model.parts());
    Motion::setAnimated(false);
    bool ok = renderPieces(folder, tools);
    auto save = [&](QWidget& window, const char* name) {
        tools.settle(250);
        ok &= tools.save(window, folder + "/" + name + ".png");
    };

    // The busy states are drawn before the event loop can hand the workers' answers back.
    // Drawn before the answer arrives, but after the layouts have taken in the new state's texts.
    auto now = [&](QWidget& window, const char* name) {
        ok &= saveNow(window, folder + "/" + name + ".png");
    };
    {
        // The silent check under way as the page first shows, then the card: the portal cannot
        // confirm the stored session, so there is none to reuse.
        tools.control("faults", portalFault("GET", "me", 503, R"({"ok":false,"error":"Unavailable"})"));
        Window<VantriWelcomeView> page(new VantriWelcomeView(host, true));
        now(*page.window, "portal-welcome-checking");
        tools.waitFor([&] { return !page.view->model().checking(); }, 10'000);
        save(*page.window, "portal-welcome-card");

        // Get Started for a wallet the portal no longer admits.
        tools.control("allow-list", Json::objectOf({{"wallet", wallet}, {"allowed", false}}));
        page.view->model().getStarted();
        tools.waitFor([&] { return !page.view->model().connecting(); }, 15'000);
        save(*page.window, "portal-welcome-error");
        tools.control("allow-list", Json::objectOf({{"wallet", wallet}, {"allowed", true}}));

        // Get Started again: signing in.
        page.view->model().getStarted();
        now(*page.window, "portal-welcome-connecting");
        tools.waitFor([&] { return !page.view->model().connecting(); }, 15'000);
    }
    {
        Window<VantriNameAgentView> page(new VantriNameAgentView(host, nullptr, true));
        auto& m = page.view->model();
        save(*page.window, "portal-agent-neutral");
        page.view->nameField()->setText("Nova");
        tools.waitFor([&] { return m.checking(); }, 5'000);
        now(*page.window, "portal-agent-checking");
        tools.waitFor([&] { return !m.checking(); }, 10'000);

        page.view->nameField()->setText("Nova Prime");
        tools.waitFor([&] { return m.available().has_value(); }, 10'000);
        save(*page.window, "portal-agent-available");

        page.view->nameField()->setText("Osprey");
        tools.waitFor([&] { return m.available().has_value(); }, 10'000);
        save(*page.window, "portal-agent-taken");

        // Saving, which the portal then refuses: nothing is stored.
        page.view->nameField()->setText("Nova Prime");
        tools.waitFor([&] { return m.canSubmit(); }, 10'000);
        tools.control("faults", portalFault("PATCH", "me", 503, R"({"ok":false,"error":"Try again later"})"));
        m.submit();
        now(*page.window, "portal-agent-saving");
        tools.waitFor([&] { return !m.submitting(); }, 15'000);
    }
    Motion::setAnimated(true);
    return ok;
}

} // namespace kovra::shots
