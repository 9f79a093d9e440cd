// kovra_bench_wallet: prepares the stored wallet of the application's window rows in a data
// folder of the benchmarks' private desktop, through the application's own storage and keychain,
// so the application opens on its unlock screen:   kovra_bench_wallet FOLDER
// Runs inside the private bus (the keyring holds the wallet's secrets); a folder that already
// holds the wallet is left as it is.
#include <chrono>
#include <cstdio>
#include <filesystem>
#include <thread>

#include <QCoreApplication>
#include <QDBusConnection>
#include <QDBusConnectionInterface>

#include "App/AppModel.hpp"
#include "Session/AuthSession.hpp"
#include "Storage/SystemKeychain.hpp"

using namespace kovra;

namespace {

int fail(const std::string& message)
{
    std::fprintf(stderr, "bench wallet: %s\n", message.c_str());
    return 1;
}

// The keyring registers itself on the bus a moment after it starts.
bool secretServiceUp()
{
    QDBusConnectionInterface* bus = QDBusConnection::sessionBus().interface();
    for (int attempt = 0; attempt < 200; ++attempt) {
        if (bus && bus->isServiceRegistered(QStringLiteral("org.freedesktop.secrets"))) return true;
        std::this_thread::sleep_for(std::chrono::milliseconds(50));
    }
    return false;
}

} // namespace

int main(int argc, char** argv)
{
    QCoreApplication application(argc, argv);
    if (argc != 2) return fail("usage: kovra_bench_wallet FOLDER");
    if (!secretServiceUp()) return fail("no Secret Service on the session bus");
    try {
        const std::filesystem::path folder = argv[1];
        std::filesystem::create_directories(folder);
        std::filesystem::permissions(folder, std::filesystem::perms::owner_all);
        auto model = AppModel::open(folder, std::make_shared<SystemKeychain>());
        const auto& session = model->hub().session();
        if (!session) return fail("storage unavailable");
        session->load();
        // The model hears of the session's state on the event loop, and leaves its mark then.
        auto settle = [] {
            QCoreApplication::processEvents();
            return 0;
        };
        if (session->state() == AuthSession::State::locked) return settle();
        if (session->state() != AuthSession::State::noAccount) return fail("the folder holds something else");
        // A throwaway wallet of the private keyring: the well-known test phrase.
        session->savePassword(SecretString("kovra-bench-password"));
        session->finishSignUp(SecretString("abandon abandon abandon abandon abandon abandon abandon abandon abandon "
                                           "abandon abandon about"));
        session->lock();
        return settle();
    } catch (const std::exception& failure) {
        return fail(failure.what());
    }
}
