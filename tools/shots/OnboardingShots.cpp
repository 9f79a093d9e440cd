/*
 * Draws the onboarding, unlock and sync screens one state at a time and writes each to a PNG. Most
 * blocks build a Screen of their own, with a throwaway folder, an in-memory keychain, a session
 * and the root view, then drive the real models and hand the root to save, which shows it, lets
 * work finish and grabs it. Within a block the order matters, because an image starts from the
 * state the one before it left. The blocks for stores that never opened use a host without a
 * session and set the shell's state by hand. A failed write is remembered in one flag and the
 * remaining images are still drawn.
 */
#include "OnboardingShots.hpp"

#include <cstdio>
#include <memory>
#include <tuple>

#include <QApplication>
#include <QClipboard>
#include <QElapsedTimer>
#include <QLineEdit>
#include <QPlainTextEdit>
#include <QTemporaryDir>
#include <QThreadPool>

#include "App/FrameModel.hpp"
#include "Kit/Button.hpp"
#include "Kit/Fields.hpp"
#include "Kit/ModalHost.hpp"
#include "Kit/Motion.hpp"
#include "Kit/Theme.hpp"
#include "Session/AuthSession.hpp"
#include "Storage/AppStore.hpp"
#include "Storage/KeychainWithFallback.hpp"
#include "Storage/MemorySecretStore.hpp"
#include "Storage/SecretStore.hpp"
#include "Storage/SecureStore.hpp"
#include "Storage/StorageKeys.hpp"
#include "Storage/WalletStorage.hpp"
#include "Views/Onboarding/AuthPasswordField.hpp"
#include "Views/Onboarding/AuthPrimaryButton.hpp"
#include "Views/Onboarding/LoginModel.hpp"
#include "Views/Onboarding/LoginView.hpp"
#include "Views/Onboarding/RootView.hpp"
#include "Views/Onboarding/SignUpFlowModel.hpp"
#include "Views/Onboarding/SyncModels.hpp"
#include "Views/Onboarding/WelcomeViews.hpp"
#include "WalletImport/ElectronLocalStorage.hpp"

namespace kovra::shots {

namespace {

// The wallet that lockedWallet() stores. The import shots type the same twelve words in two parts,
// so keep the two in step.
const char* const kPhrase = "legal winner thank year wave sausage worth useful legal winner thank yellow";
// A single-part sync export of the test fixtures (its PIN is "4829 über").
const char* const kSyncText =
    "ur:bytes/hkadihadonoshlwncpfswefsgatncxvyhpiofsbtkkdlwsbdntsahkbwahotneaoaydlsnisdemtetetcyhnadtnenf"
    "zsaqdechkchhtetsotplnfnrlptfdhsgtzsuraybwmwkbkedefyfggyrdaeutaotlloctuyihlsmdhsjkendimstpadnskemhwkl"
    "uluamylnenbrhltisbdcteybgvwlemkzopegdrshnjtfpptbgcxrsmylpehurtndrhghprkqzwdpepabymspmtooxwdknrendnln"
    "esfbtempfpeahbzmhgmjpwdtnkowziacskoierfwfhddiuepdzobwlaeshntkcygabdfdherypfuehhrosewmdreyuoismwzmceh"
    "dbblsckbyvtztmolgasckfdprmuchbkhkgmjnecdwgoiafenbltghlbksimdetejssggwlygyltksiewezttibgskdmehvecmhtn"
    "lcmvspdhseskbdydswyahutpddksnsttykgmtaokoveqzkgaeckjsehprntvaamkptbwebdsrjoteotcwmstnnbmwfstbzovowdv"
    "wzmtlwpmofgkplpietsladeceylhnpdlunttodlwevefwplfyspieiokirevoynzsrsdklofpaaenlsyadilfktprgdkikkintyb"
    "bckcanywystvdrplnsetipdgyfwdwtylptery";

// Lets queued work and finished background tasks arrive.
void settle()
{
    // One pass is not enough: a finished task may queue an event whose handler starts the next
    // task. Four rounds cover short chains of that kind; a longer chain could still be running on
    // return. Only work on the global pool is waited for.
    for (int round = 0; round < 4; ++round) {
        QThreadPool::globalInstance()->waitForDone();
        QApplication::processEvents();
    }
}

// With wait off, the pool is not waited for and the event loop gets a single pass without user
// input. That is how a state that lasts only while a background task runs can be caught, such as
// the one during decrypting or unlocking.
bool save(QWidget& widget, const QString& path, bool wait = true)
{
    widget.show();
    if (wait) settle();
    else QApplication::processEvents(QEventLoop::ExcludeUserInputEvents);
    // The image format follows from the ".png" ending of the path. A path that cannot be written
    // gives false here and does not throw, so the caller must keep the result.
    bool ok = widget.grab().toImage().save(path);
    std::printf("%s %s\n", ok ? "wrote" : "FAILED", qPrintable(path));
    return ok;
}

// An in-memory keychain that can be locked, as a desktop keyring is after the screen locks.
class LockableKeychain final : public SecretStore {
public:
    // Set from outside once the wallet is stored. It affects read and write only: exists and
    // remove go on answering, so an entry can be seen to be there while its value cannot be had.
    bool locked = false;

    std::optional<SecretBytes> read(std::string_view service, std::optional<std::string_view> account) override
    {
        // Throwing, where an empty optional would be the other choice, keeps a locked keychain
        // apart from one that has no such entry.
        if (locked) throw KeychainError(KeychainError::interactionNotAllowed, "locked");
        return items_.read(service, account);
    }
    void write(std::string_view service, std::string_view account, BytesView value) override
    {
        if (locked) throw KeychainError(KeychainError::interactionNotAllowed, "locked");
        items_.write(service, account, value);
    }
    bool remove(std::string_view service, std::string_view account) override { return items_.remove(service, account); }
    bool exists(std::string_view service, std::string_view account) override { return items_.exists(service, account); }

private:
    MemorySecretStore items_;
};

// A session over a throwaway folder and an in-memory keychain, and the root view over it.
struct Screen {
    // Members are destroyed in reverse order, so the root view goes first, then the frame, host,
    // shell and session, and the folder is deleted last, after its users. Keep this order when
    // adding a member; frame also needs shell to be declared before it.
    QTemporaryDir dir;
    std::shared_ptr<LockableKeychain> keychain = std::make_shared<LockableKeychain>();
    std::shared_ptr<AuthSession> session;
    ShellState shell;
    std::unique_ptr<AuthHost> host;
    FrameModel frame{shell};
    std::unique_ptr<RootView> root;

    // Passing false leaves the session unloaded, which is the only way to draw the splash; the
    // caller then loads it.
    explicit Screen(bool load = true)
    {
        std::filesystem::path folder(dir.path().toStdString());
        std::shared_ptr<AppStore> app = AppStore::open(folder, *keychain);
        std::shared_ptr<KeychainWithFallback> fallback = KeychainWithFallback::open(folder, keychain);
        auto secure = std::make_shared<SecureStore>(fallback, "kovra-desktop");
        session = std::make_shared<AuthSession>(std::make_shared<WalletStorage>(app, secure));
        host = std::make_unique<AuthHost>(shell, session);
        // Following starts before the load, so the state the load ends in reaches the host.
        host->followSession();
        if (load) session->load();
        // Runs before the root view is built, so the view starts from the loaded state and not
        // from a half-finished one.
        settle();
        root = std::make_unique<RootView>(*host, frame);
        root->resize(1200, 820);
    }
    // Gives the first child of that type, at whatever depth, or null when that screen is not up.
    // The pointer belongs to the view tree, so look it up again after the screen has changed.
    template <typename T>
    T* find() const
    {
        return root->findChild<T*>();
    }
    // This and sync() dereference the cast directly, so the matching flow must already be on
    // screen: call them only after setAuthScreen has put it there.
    SignUpFlowModel& signUp() const { return *qobject_cast<SignUpFlowModel*>(root->screenModel()); }
    SyncFlowModel& sync() const { return *qobject_cast<SyncFlowModel*>(root->screenModel()); }
    // Leaves a stored wallet behind the login screen. The password is saved before sign-up
    // finishes, and it is the one the login shots type later. The keychain must still be open
    // here, since a locked one refuses the writes.
    void lockedWallet()
    {
        session->savePassword(SecretString(std::string_view("Wallet#2024")));
        session->finishSignUp(SecretString(std::string_view(kPhrase)));
        session->lock();
        settle();
    }
};

} // namespace

bool renderOnboarding(const QString& out)
{
    // Without this a grab could land in the middle of a transition, and the images would differ
    // from run to run.
    Motion::setAnimated(false);
    // Results are joined with &=, which evaluates its right side even when ok is already false, so
    // one failure does not skip later images.
    bool ok = true;
    {
        Screen screen(false);
        ok &= save(*screen.root, out + "/onboarding-splash.png");
        screen.session->load();
        settle();
        ok &= save(*screen.root, out + "/onboarding-welcome.png");
        screen.host->showAlert("Error", "Secure storage is unavailable, so the wallet cannot be saved on this device.");
        ok &= save(*screen.root, out + "/onboarding-alert.png");
        // An alert with an action: the first start's import that could not read the earlier data.
        screen.shell.setAlert(Alert{QStringLiteral("earlier-data"), QStringLiteral("Earlier Data Not Imported"),
                                    QString::fromUtf8(ElectronLocalStorage::unreadableMessage.data(),
                                                      static_cast<int>(ElectronLocalStorage::unreadableMessage.size())) +
                                        QStringLiteral(" (not a LevelDB database)"),
                                    QStringLiteral("Try Again"), [] {}});
        ok &= save(*screen.root, out + "/onboarding-alert-try-again.png");
    }
    {
        Screen screen;
        screen.host->setAuthScreen(AuthScreen::signUp(SignUpMode::create));
        ok &= save(*screen.root, out + "/signup-password.png");
        auto* step = screen.signUp().passwordStep();
        // Breaks the rules in two ways at once: the "#" of the later, accepted password is absent,
        // and the confirmation "Wallet202" is one character short of "Wallet2024".
        step->setPassword("Wallet2024");
        step->setConfirmation("Wallet202");
        ok &= save(*screen.root, out + "/signup-password-rules.png");
        step->setPassword("Wallet#2024");
        step->setConfirmation("Wallet#2024");
        ok &= save(*screen.root, out + "/signup-password-ready.png");
        // Moves the flow on to the backup step; backupStep() is used only after this.
        screen.signUp().continueWithPassword(SecretString(std::string_view("Wallet#2024")));
        ok &= save(*screen.root, out + "/signup-backup-hidden.png");
        screen.signUp().backupStep()->reveal();
        ok &= save(*screen.root, out + "/signup-backup-revealed.png");
        screen.signUp().backupStep()->copy();
        ok &= save(*screen.root, out + "/signup-backup-copied.png");
        // The copy shot leaves an alert up and the copied text on the system clipboard. Both are
        // cleared, so the quiz is drawn without the alert and the machine's clipboard keeps
        // nothing.
        screen.host->clearAlert();
        QApplication::clipboard()->clear();
        screen.signUp().backupStep()->done();
        ok &= save(*screen.root, out + "/signup-quiz.png");
        auto* quiz = screen.signUp().confirmStep();
        QStringList words = phraseWords(screen.signUp().mnemonic());
        const auto* question = quiz->question();
        // Picks the first choice that is not the right word, so the answer is wrong however the
        // choices are ordered. Positions count from one and the list from zero: a question about
        // position 3 is compared with words[2].
        for (const auto& choice : question->choices)
            if (choice != words[question->position - 1]) {
                quiz->pick(choice, 0);
                break;
            }
        ok &= save(*screen.root, out + "/signup-quiz-wrong.png");
    }
    {
        Screen screen;
        screen.host->setAuthScreen(AuthScreen::signUp(SignUpMode::importPhrase));
        screen.signUp().continueWithPassword(SecretString(std::string_view("Wallet#2024")));
        ok &= save(*screen.root, out + "/signup-import.png");
        auto* step = screen.signUp().importStep();
        // Seven of the twelve words, filling indexes 0 to 6, so submitting complains of missing
        // ones. The second call below starts at index 7 and adds the other five.
        step->set("legal winner thank year wave sausage worth", 0);
        step->submit();
        ok &= save(*screen.root, out + "/signup-import-missing.png");
        // The last words typed: the error about missing words is gone with its cause.
        step->set("useful legal winner thank yellow", 7);
        ok &= save(*screen.root, out + "/signup-import-complete.png");
    }
    {
        Screen screen;
        screen.host->setAuthScreen(AuthScreen::sync());
        ok &= save(*screen.root, out + "/sync-info.png");
        screen.sync().continueToScan();
        ok &= save(*screen.root, out + "/sync-scan.png");
        // Marked as part 1 of 9 and cut short, unlike kSyncText, which is whole in a single part;
        // decoding it gives the error image.
        screen.sync().scanStep()->setInputText("ur:bytes/1-9/lpadascfadiscytylpteryhddehkadihadonoshlwncpfswe");
        screen.sync().scanStep()->decodeInput();
        ok &= save(*screen.root, out + "/sync-scan-error.png");
        screen.sync().scanStep()->setDragActive(true);
        ok &= save(*screen.root, out + "/sync-scan-drag.png");
        screen.sync().scanStep()->setDragActive(false);
        // Hands the text straight to the step, past the input field. The settle after it lets the
        // flow reach the PIN step, which the next lines need.
        screen.sync().scanStep()->process(kSyncText);
        settle();
        ok &= save(*screen.root, out + "/sync-pin.png");
        // Not the fixture's PIN. The first image is taken without waiting, while decryption is
        // under way; the second waits for it to end and shows the refusal.
        screen.sync().pinStep()->setPin("0000");
        screen.sync().pinStep()->decrypt();
        ok &= save(*screen.root, out + "/sync-pin-decrypting.png", false);
        ok &= save(*screen.root, out + "/sync-pin-error.png");
        // The literal is split because a hex escape takes in every hex digit that follows: joined
        // up, the "b" and "e" of "ber" would be read as part of the escape. The two bytes are "ü"
        // in UTF-8.
        screen.sync().pinStep()->setPin(QString::fromUtf8("4829 \xc3\xbc" "ber"));
        screen.sync().pinStep()->decrypt();
        settle();
        ok &= save(*screen.root, out + "/signup-sync-password.png");
    }
    {
        Screen screen;
        screen.lockedWallet();
        ok &= save(*screen.root, out + "/login.png");
        auto* login = screen.find<LoginView>();
        // A wrong password: the alert holds the keyboard, the field behind it is empty.
        login->model().setPassword("Wrong#2024");
        login->model().unlock();
        settle();
        ok &= save(*screen.root, out + "/login-wrong-password.png");
        screen.host->clearAlert();
        settle();
        login->model().setPassword("Wallet#2024");
        login->model().unlock();
        // Taken without waiting, to catch the unlock in progress. The settle that follows lets it
        // finish, so the lock comes after a completed unlock.
        ok &= save(*screen.root, out + "/login-unlocking.png", false);
        settle();
        screen.session->lock();
        settle();
        // Five wrong passwords go directly to the session, past the form, so refresh() is needed
        // before the form's model shows the lockout. The view is looked up again because the
        // unlock and lock in between may have replaced it.
        for (int i = 0; i < 5; ++i) screen.session->unlock(SecretString(std::string_view("wrong")));
        login = screen.find<LoginView>();
        login->model().refresh();
        ok &= save(*screen.root, out + "/login-lockout.png");
        login->resetSheet()->setPresented(true);
        ok &= save(*screen.root, out + "/login-reset.png");
        // Only types the confirming word; the reset itself is not run.
        screen.find<ResetWalletSheet>()->model().setConfirmation("reset");
        ok &= save(*screen.root, out + "/login-reset-confirmed.png");
    }
    {
        // The keyring locked when the stored wallet is read: what failed and a retry.
        Screen screen;
        // The wallet has to be stored while the keychain is open. Only then is it locked and the
        // session loaded again, so that the read fails on a wallet that exists.
        screen.lockedWallet();
        screen.keychain->locked = true;
        screen.session->load();
        settle();
        ok &= save(*screen.root, out + "/storage-unavailable.png");
    }
    // The stores never opened: a keyring that did not answer (trying again opens them anew), and no
    // keyring at all where only a restart can try again.
    for (const auto& [problem, canRetry, name] :
         {std::tuple{"The keychain did not answer in time. (-1001)", true, "no-answer"},
          std::tuple{"No keychain is available. (-25291)", false, "no-keyring"}}) {
        // There is no session to follow here, so the problem and the state are set directly. Just
        // one of the two hooks is given: retryStorage when canRetry is true, restartApplication
        // when it is false. Both are empty, as nothing clicks them.
        ShellState shell;
        AuthHost host(shell, nullptr);
        host.setStorageOpenProblem(problem);
        (canRetry ? host.retryStorage : host.restartApplication) = [] {};
        shell.setState(AuthSession::State::unavailable);
        FrameModel frame(shell);
        RootView root(host, frame);
        root.resize(1200, 820);
        ok &= save(root, out + "/storage-unavailable-" + name + ".png");
    }
    {
        // A keyring without the keys of what the folder stores: the retry, and the start over that
        // asks first (nothing is moved here: the hook is never run).
        ShellState shell;
        AuthHost host(shell, nullptr);
        host.setStorageOpenProblem(std::string(KeysMissingError::sentence), true);
        host.retryStorage = [] {};
        host.moveStoredFilesAside = [] { return std::optional<std::filesystem::path>(); };
        shell.setState(AuthSession::State::unavailable);
        FrameModel frame(shell);
        RootView root(host, frame);
        root.resize(1200, 820);
        ok &= save(root, out + "/storage-unavailable-keys-missing.png");
        auto* card = root.findChild<StorageUnavailableView*>();
        if (card) card->startOverButton()->click();
        // If the card was not found, the && skips the image and the run counts as failed.
        ok &= card && save(root, out + "/storage-unavailable-start-over.png");
    }
    {
        // The zoom is shared by the whole process. It is set before the widgets are built and put
        // back to 1.0 at the end, or whatever is drawn next would come out smaller. The window
        // shrinks along with it: 1280 by 820 at 0.8 is 1024 by 656.
        Theme::setZoom(0.8);
        Screen screen;
        screen.root->resize(1024, 656);
        ok &= save(*screen.root, out + "/onboarding-welcome-zoom-80.png");
        Theme::setZoom(1.0);
    }
    return ok;
}

} // namespace kovra::shots
