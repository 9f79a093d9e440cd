// A wallet's data folder opened under a keyring that does not hold its keys (a keyring reset, another
// Secret Service provider, a home restored without its keyring): keyring A, where the wallet was
// made, and keyring B, new and empty, each a gnome-keyring on a bus of its own. The real program over
// keyring B ends with storage unavailable, creates nothing in B and changes no file of the folder;
// the wallet still opens under keyring A.
#include <gtest/gtest.h>

#include <csignal>
#include <map>
#include <memory>

#include <QDBusConnection>
#include <QDBusConnectionInterface>
#include <QDBusMessage>
#include <QDBusObjectPath>
#include <QDBusMetaType>
#include <QDBusReply>
#include <QProcess>
#include <QThreadPool>

#include "App/AppModel.hpp"
#include "App/AppModelShell.hpp"
#include "EventuallyTrue.hpp"
#include "PrivateKeyring.hpp"
#include "QtTestApp.hpp"
#include "Storage/AppStore.hpp"
#include "Storage/SystemKeychain.hpp"
#include "Storage/UserDefaults.hpp"
#include "Storage/WalletStorage.hpp"
#include "TestSupport.hpp"

using namespace kovra;
using kovra::test::eventually;

namespace {

const SecretString password("Wallet#2024");
const SecretString phrase("abandon abandon abandon abandon abandon abandon abandon abandon abandon abandon abandon about");

// Keyring A serves this process's libsecret (which keeps the first bus it reaches); keyring B only
// the program under test.
const test::PrivateKeyring& keyringA()
{
    static const test::PrivateKeyring keyring;
    return keyring;
}
const test::PrivateKeyring& keyringB()
{
    static const test::PrivateKeyring keyring;
    return keyring;
}

bool serving(const test::PrivateKeyring& keyring, const QString& name)
{
    QDBusConnection bus = QDBusConnection::connectToBus(QString::fromStdString(keyring.address()), name);
    const bool up = eventually([&] { return bus.interface()->isServiceRegistered("org.freedesktop.secrets").value(); });
    QDBusConnection::disconnectFromBus(name);
    return up;
}

// Every item of the keyring, locked or not, by its object path.
QStringList itemsOf(const test::PrivateKeyring& keyring)
{
    static const QMetaType attributes = qDBusRegisterMetaType<QMap<QString, QString>>();
    (void)attributes;
    QDBusConnection bus = QDBusConnection::connectToBus(QString::fromStdString(keyring.address()), "keyring-items");
    QDBusMessage search = QDBusMessage::createMethodCall("org.freedesktop.secrets", "/org/freedesktop/secrets",
                                                         "org.freedesktop.Secret.Service", "SearchItems");
    search << QVariant::fromValue(QMap<QString, QString>{});
    QDBusMessage answer = bus.call(search);
    QStringList paths;
    if (answer.type() != QDBusMessage::ReplyMessage) paths << "error: " + answer.errorMessage();
    for (const QVariant& list : answer.arguments())
        for (const QDBusObjectPath& path : qdbus_cast<QList<QDBusObjectPath>>(list)) paths << path.path();
    QDBusConnection::disconnectFromBus("keyring-items");
    return paths;
}

// Every file below the folder with its bytes.
std::map<std::string, std::string> filesOf(const std::filesystem::path& folder)
{
    std::map<std::string, std::string> files;
    for (const auto& entry : std::filesystem::recursive_directory_iterator(folder))
        if (entry.is_regular_file())
            files[std::filesystem::relative(entry.path(), folder).string()] = test::readFile(entry.path());
    return files;
}

struct Home {
    test::TempDir root;
    std::filesystem::path data = root / "data";
    test::ScopedEnv config{"XDG_CONFIG_HOME", (root / "config").c_str()};
    test::ScopedEnv state{"XDG_STATE_HOME", (root / "state").c_str()};
    test::ScopedBundleFile bundle{KOVRA_BUNDLE_FILE};
    std::shared_ptr<UserDefaults> defaults = std::make_shared<UserDefaults>(root / "user-defaults.json");

    AppModel::Environment environment() const
    {
        AppModel::Environment environment;
        environment.defaults = defaults;
        return environment;
    }
    // Opens the stores and loads the session as the program does; the state it reads.
    std::unique_ptr<AppModel> opened(AuthSession::State expected) const
    {
        auto model = AppModel::create(data, std::make_shared<SystemKeychain>(), environment());
        AppModelShell shell(*model);
        shell.openStorage([&shell] { shell.loadSession(); });
        EXPECT_TRUE(eventually([&] { return model->shell().stateRead() && model->shell().state() == expected; }))
            << "state " << static_cast<int>(model->shell().state());
        return model;
    }

    std::string log() const { return test::readFile(root / "state" / "kovra-desktop" / "native.log"); }
};

} // namespace

TEST(ReplacedKeyring, TheProgramOverAnEmptyKeyringEndsUnavailableAndChangesNothing)
{
    test::qtApp();
    ASSERT_TRUE(keyringA().started() && keyringB().started());
    ASSERT_TRUE(serving(keyringA(), "wait-a") && serving(keyringB(), "wait-b"));
    test::ScopedEnv bus("DBUS_SESSION_BUS_ADDRESS", keyringA().address().c_str());
    const std::string unavailable =
        "storage unavailable: The system keyring does not hold the keys of the wallet stored in this folder.";

    for (bool fallbackOnly : {false, true}) {
        SCOPED_TRACE(fallbackOnly ? "the wallet's items in the fallback file" : "the wallet's items in the keyring");
        test::ScopedEnv mode("KOVRA_USE_KEYCHAIN_FALLBACK", fallbackOnly ? "1" : nullptr);
        Home home;
        {
            // Keyring A: sign up, as the program does; the stored-wallet mark follows.
            auto model = home.opened(AuthSession::State::noAccount);
            model->hub().session()->savePassword(password);
            model->hub().session()->finishSignUp(phrase);
            ASSERT_TRUE(eventually([&] { return model->shell().state() == AuthSession::State::unlocked; }));
            QThreadPool::globalInstance()->waitForDone();
        }
        const auto before = filesOf(home.data);
        ASSERT_TRUE(before.contains("kovra-wallet-stored"));
        ASSERT_EQ(before.contains("kovra-desktop-keychain-fallback.json"), fallbackOnly);
        const QStringList itemsBefore = itemsOf(keyringB());

        // Keyring B: the real program over the same folder.
        QProcessEnvironment env = QProcessEnvironment::systemEnvironment();
        env.insert("DBUS_SESSION_BUS_ADDRESS", QString::fromStdString(keyringB().address()));
        env.insert("KOVRA_USER_DATA_DIR", QString::fromStdString(home.data.string()));
        env.insert("XDG_RUNTIME_DIR", QString::fromStdString((home.root / "runtime").string()));
        env.insert("HOME", QString::fromStdString(home.root.path().string()));
        env.insert("QT_QPA_PLATFORM", "offscreen");
        std::filesystem::create_directories(home.root / "runtime");
        std::filesystem::permissions(home.root / "runtime", std::filesystem::perms::owner_all);
        QProcess program;
        program.setProcessEnvironment(env);
        program.start(KOVRA_EXECUTABLE, {});
        const std::unique_ptr<QProcess, void (*)(QProcess*)> ended(&program, [](QProcess* running) {
            if (running->state() == QProcess::NotRunning) return;
            running->kill();
            running->waitForFinished(5000);
        });
        // Either the stores gave up, or they opened and keyring B got a password.
        ASSERT_TRUE(eventually([&] {
            return home.log().find("storage unavailable: ") != std::string::npos || itemsOf(keyringB()) != itemsBefore;
        }, 30'000)) << home.log();
        QTest::qWait(200); // anything a wrong turn would write after that
        ::kill(static_cast<pid_t>(program.processId()), SIGTERM);
        EXPECT_TRUE(program.waitForFinished(15'000));

        EXPECT_NE(home.log().find(unavailable), std::string::npos) << home.log();
        EXPECT_EQ(itemsOf(keyringB()), itemsBefore) << "nothing was created in keyring B";
        auto after = filesOf(home.data);
        for (const auto& [name, bytes] : before) {
            EXPECT_TRUE(after.contains(name)) << name;
            EXPECT_TRUE(after[name] == bytes) << name << " changed";
        }
        for (const auto& [name, bytes] : after)
            EXPECT_TRUE(before.contains(name) || name == "native.lock" || name == "kovra-window-state.json")
                << name << " was created";

        // Keyring A again: the wallet is all there.
        auto model = home.opened(AuthSession::State::locked);
        EXPECT_TRUE(model->hub().session()->unlock(password));
        const auto& settings = model->hub().storage()->app();
        for (const auto& key : settings.keys()) EXPECT_TRUE(settings.json(key)) << key << " no longer decodes";
    }
}
