/*
 * Draws the settings pages in the application's own window by moving its shell from route to
 * route, and two further pictures in separate windows: a sheet of kit pieces and a password
 * lockout. After each move the shown page is looked up by its type, then driven through its fields
 * and buttons. The window is shared, so search text, open dialogs and alerts are cleared before
 * the next picture. Stored contacts are taken out for one picture and written back.
 */
#include "SettingsShots.hpp"

#include <QHBoxLayout>
#include <QLineEdit>

#include "App/AppModel.hpp"
#include "Kit/Badge.hpp"
#include "Kit/Button.hpp"
#include "Kit/DataRow.hpp"
#include "Kit/Fields.hpp"
#include "Kit/ModalHost.hpp"
#include "Kit/PageKit.hpp"
#include "Kit/Theme.hpp"
#include "Kit/WarningCard.hpp"
#include "Seed.hpp"
#include "Session/AuthSession.hpp"
#include "ShotSteps.hpp"
#include "Storage/WalletStorage.hpp"
#include "Views/Settings/AddEditContactView.hpp"
#include "Views/Settings/AddressBookView.hpp"
#include "Views/Settings/AppSettingsHost.hpp"
#include "Views/Settings/RevealViews.hpp"
#include "Views/Settings/SettingsKit.hpp"

namespace kovra::shots {
namespace {

// The application's host with a session of its own: failed checks count there, not in the
// window's session.
class SecondSessionHost : public AppSettingsHost {
public:
    // Takes the session over and hands it out through reveal(), so the page's password checks go
    // to it; the remaining parts are the application's.
    SecondSessionHost(AppParts parts, std::shared_ptr<AuthSession> session)
        : AppSettingsHost(parts), session_(std::move(session))
    {
    }
    std::shared_ptr<SecretReveal> reveal() const override { return session_; }

private:
    std::shared_ptr<AuthSession> session_;
};

QString passwordOf(const standin::Seed& seed)
{
    // The revealed bytes are read with their explicit length, so no terminator is needed, and they
    // must outlive the conversion to QString.
    auto text = seed.demoWallet.password.reveal();
    return QString::fromUtf8(text.data(), static_cast<qsizetype>(text.size()));
}

// Clears the alert and gives the window time to redraw, so it does not show up in the next
// picture.
void dismissAlert(AppModel& model)
{
    model.shell().setAlert(std::nullopt);
    settle(200);
}

// Types the password into the shown reveal page and waits for the secret.
template <typename View>
bool reveal(QWidget& window, const QString& password)
{
    // The page is found by its type, so the shell must already be on its route.
    View* view = shown<View>(window);
    if (!view) return fail("the reveal page is not shown");
    view->entry()->field()->input()->edit()->setText(password);
    view->entry()->verifyButton()->click();
    // Checking the password may take a while, hence the long limit; a wrong password or a timeout
    // gives false.
    return waitFor([&] { return view->model().isRevealed(); }, 30'000);
}

// Needs neither the model nor the seed: the texts and the sample password are fixed here.
bool renderKit(const QString& folder)
{
    auto stage = windowOf(820, 560);
    auto* view = new QWidget;
    stage->layout()->addWidget(view);
    auto* page = new SettingsPage(view, true);
    auto* column = page->content();
    // The two titles show both forms, with a back button and subtitle and without them.
    column->addWidget(new SettingsTitle(QStringLiteral("Settings Title"), QStringLiteral("One explanatory line under the heading."), true));
    column->addWidget(new SettingsTitle(QStringLiteral("Without back or subtitle"), std::nullopt, false));
    column->addWidget(new WarningCard(QStringLiteral("Never share your private key"),
                                      QStringLiteral("A card with a title, tinted red."), Theme::red()));
    column->addWidget(new WarningCard(std::nullopt, QStringLiteral("A card without a title, tinted orange."), Theme::orange()));
    auto* badges = new QHBoxLayout;
    badges->addWidget(new Badge(QStringLiteral("EVM"), Theme::textSecondary()));
    badges->addWidget(new Badge(QStringLiteral("Solana Address"), Theme::orange()));
    badges->addWidget(new Badge(QStringLiteral("Local only"), Theme::orange()));
    badges->addStretch(1);
    column->addLayout(badges);
    auto* field = new RevealPasswordField(QStringLiteral("Enter password"));
    field->setText(QStringLiteral("hunter2"));
    column->addWidget(field);
    column->addWidget(new DataRow(QStringLiteral("Label"), QStringLiteral("Value")));
    stage->show();
    settle(200);
    return save(*stage, folder + "/settings-kit.png");
}

} // namespace

bool renderSettings(AppModel& model, QWidget& window, const QString& folder, const standin::Seed& seed)
{
    bool ok = renderKit(folder);
    const QString password = passwordOf(seed);
    // The page needs time to appear after the route changes, so a lookup or picture should follow
    // the settling and not come before it.
    auto go = [&](const char* route, int settleMs = 500) {
        model.shell().go(QString::fromLatin1(route));
        settle(settleMs);
    };

    go("/settings/address-book");
    ok &= save(window, folder + "/settings-address-book.png");
    if (auto* book = shown<AddressBookView>(window)) {
        book->searchField()->edit()->setText(QStringLiteral("nobody here"));
        settle(200);
        ok &= save(window, folder + "/settings-address-book-search-none.png");
        // The filter left no contact in the list, so it must be cleared before the delete buttons
        // are looked up.
        book->searchField()->edit()->clear();
        // Buttons are found by their object name; the first belongs to the contact used for the
        // dialog.
        auto trashes = book->findChildren<Button*>(QStringLiteral("delete"));
        if (!trashes.isEmpty()) {
            trashes.front()->click();
            settle(400);
            ok &= save(window, folder + "/settings-contact-delete.png");
            // Cancelling closes the dialog and keeps the contact.
            book->model().cancelDelete();
            settle(300);
        } else {
            ok = fail("the address book shows no contact");
        }
    } else {
        ok = fail("the address book is not shown");
    }
    // Without contacts: the stored list is set aside for the picture, then put back.
    WalletStorage& storage = *model.hub().storage();
    // Empty when no contacts are stored, in which case nothing is written back later. There must
    // be no return between the removal and the restore, or the stored contacts would be lost.
    const auto contacts = storage.json("contacts");
    storage.remove("contacts");
    // Leaving for another page first makes the address book open anew and read the storage without
    // contacts.
    go("/wallet", 300);
    go("/settings/address-book");
    ok &= save(window, folder + "/settings-address-book-empty.png");
    if (contacts) storage.setJSON("contacts", *contacts);

    go("/settings/address-book/edit");
    if (auto* editor = shown<AddEditContactView>(window)) {
        editor->nameField()->edit()->setText(QStringLiteral("Treasury wallet"));
        editor->addressField()->edit()->setText(QStringLiteral("0x52908400098527886E0F7030069857D2E4169EE7"));
        settle(200);
        ok &= save(window, folder + "/settings-contact-add.png");
        // The same address with one E in lower case: still 40 hex digits, but the mixed-case
        // checksum of EIP-55 no longer matches.
        editor->addressField()->edit()->setText(QStringLiteral("0x52908400098527886e0F7030069857D2E4169EE7"));
        editor->saveButton()->click();
        settle(400);
        ok &= save(window, folder + "/settings-contact-invalid.png");
        // The refused save leaves an alert on the shell, which would otherwise cover the pages
        // that follow.
        dismissAlert(model);
    } else {
        ok = fail("the contact editor is not shown");
    }

    // Pictured once before the password is given and once after, so the page needs a longer time
    // to settle first.
    go("/settings/private-key", 1500);
    ok &= save(window, folder + "/settings-private-key.png");
    if (reveal<ShowPrivateKeyView>(window, password)) {
        settle(300);
        ok &= save(window, folder + "/settings-private-key-revealed.png");
    } else {
        ok = fail("the private key was not revealed");
    }
    go("/settings/recovery-phrase");
    ok &= save(window, folder + "/settings-recovery-phrase.png");
    if (reveal<ShowRecoveryPhraseView>(window, password)) {
        settle(300);
        ok &= save(window, folder + "/settings-recovery-phrase-revealed.png");
    } else {
        ok = fail("the recovery phrase was not revealed");
    }
    go("/settings/help");
    ok &= save(window, folder + "/settings-help.png");
    // Leaves the settings pages before the work moves to a window of its own.
    go("/wallet", 300);

    // Five wrong passwords in a session of its own start the lockout its page counts down.
    {
        // Uses the application's storage, so the same wallet and password are checked. Session and
        // host are declared before the stage and outlive the page in it.
        auto session = std::make_shared<AuthSession>(model.hub().storage());
        SecondSessionHost host(model.parts(), session);
        auto stage = windowOf(1000, 820);
        auto* view = new ShowPrivateKeyView(new ShowPrivateKeyModel(host), true);
        stage->layout()->addWidget(view);
        stage->show();
        waitFor([&] { return view->model().isLoaded(); }, 10'000);
        // Each attempt types the password again and waits for the check to finish, so that five
        // separate failures are counted.
        for (int i = 0; i < 5; ++i) {
            view->entry()->field()->input()->edit()->setText(QStringLiteral("not the password"));
            view->model().verify();
            waitFor([&] { return !view->model().isVerifying(); }, 30'000);
        }
        // The failed checks may leave an alert in the application's shell, although the page is in
        // another window.
        model.shell().setAlert(std::nullopt);
        // The right password is typed but not submitted, so the picture shows the lockout with a
        // filled field.
        view->entry()->field()->input()->edit()->setText(password);
        settle(300);
        ok &= save(*stage, folder + "/settings-private-key-lockout.png");
    }
    return ok;
}

} // namespace kovra::shots
