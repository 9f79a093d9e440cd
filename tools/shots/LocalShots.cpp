#include "LocalShots.hpp"

#include <chrono>
#include <cstdio>
#include <functional>
#include <vector>

#include <QApplication>
#include <QElapsedTimer>
#include <QLineEdit>
#include <QMainWindow>
#include <QThreadPool>

#include "App/AppModel.hpp"
#include "App/WindowContent.hpp"
#include "Seed.hpp"
#include "Session/AuthSession.hpp"
#include "Storage/LegacyStorage.hpp"
#include "Storage/SystemKeychain.hpp"
#include "Views/Onboarding/AuthStyles.hpp"

namespace kovra::shots {
namespace {

// A picture of a route after unlocking. `settle` gives its loads (workers, the stand-in, the
// chains) time to arrive; a screen issue adds its routes here.
struct LocalShot {
    const char* route;
    const char* file;
    int settleMs;
};
const std::vector<LocalShot>& localShots()
{
    static const std::vector<LocalShot> shots{
        {"/vantri", "local-frame.png", 1500},
    };
    return shots;
}

// Runs the event loop until the condition holds or the time is up.
bool waitFor(const std::function<bool()>& condition, int limitMs)
{
    QElapsedTimer timer;
    timer.start();
    while (!condition()) {
        if (timer.elapsed() > limitMs) return false;
        QApplication::processEvents(QEventLoop::AllEvents, 20);
    }
    return true;
}

void settle(int ms)
{
    waitFor([] { return false; }, ms);
    QThreadPool::globalInstance()->waitForDone();
    QApplication::processEvents();
}

bool save(QWidget& window, const QString& path)
{
    bool ok = window.grab().toImage().save(path);
    std::printf("%s %s\n", ok ? "wrote" : "FAILED", qPrintable(path));
    return ok;
}

bool fail(const char* message)
{
    std::fprintf(stderr, "shots --local: %s\n", message);
    return false;
}

} // namespace

bool renderLocal(const QString& folder)
{
    const standin::Seed seed = standin::Seed::load(KOVRA_STANDIN_SEED);
    std::unique_ptr<AppModel> model = AppModel::open(LegacyStorage::dataFolder(), std::make_shared<SystemKeychain>());
    if (!model->session()) return fail("storage unavailable: run through tools/shots/local");

    QMainWindow window;
    window.resize(1280, 820);
    WindowContent::install(*model, window);
    window.show();
    model->session()->load();
    if (!waitFor([&] { return model->state() == AuthSession::State::locked; }, 10'000))
        return fail("the seed wallet is not there: run through tools/shots/local");
    settle(300);
    bool ok = save(window, folder + "/local-unlock.png");

    // Unlocked as a person does it: the password typed into the unlock screen and submitted.
    auto* field = window.findChild<AuthPasswordField*>();
    if (!field) return fail("no password field on the unlock screen");
    field->edit()->setText(QString::fromUtf8(seed.demoWallet.password.reveal().data(),
                                             static_cast<qsizetype>(seed.demoWallet.password.size())));
    emit field->submitted();
    if (!waitFor([&] { return model->state() == AuthSession::State::unlocked; }, 30'000))
        return fail("the seed password did not unlock the wallet");
    field = nullptr;

    for (const LocalShot& shot : localShots()) {
        model->go(QString::fromLatin1(shot.route));
        settle(shot.settleMs);
        ok &= save(window, folder + "/" + QString::fromLatin1(shot.file));
    }
    return ok;
}

} // namespace kovra::shots
