// The address book, the contact editor and the help centre over a real storage stack in a
// temporary data folder; the settings kit's title and page frame.
#include <gtest/gtest.h>

#include <QClipboard>
#include <QGuiApplication>
#include <QLineEdit>
#include <QMenu>
#include <QPainter>
#include <QScrollArea>

#include "Kit/Badge.hpp"
#include "Kit/Button.hpp"
#include "Kit/Fields.hpp"
#include "Kit/MenuButton.hpp"
#include "Kit/ModalHost.hpp"
#include "Kit/Theme.hpp"
#include "SettingsBench.hpp"
#include "Views/Settings/AddEditContactView.hpp"
#include "Views/Settings/AddressBookView.hpp"
#include "Views/Settings/HelpCenterView.hpp"
#include "Views/Settings/RevealViews.hpp"
#include "Views/Settings/SettingsKit.hpp"

using namespace kovra;
using test::SettingsBench;

namespace {

// Holds three entries, joined by the compiler into one JSON array: an EVM contact, a Solana
// contact and a last one with an empty name, a five-character address and no chainType. The last
// one brings out the fallback texts of a row.
constexpr const char* kTwoContacts =
    R"([{"id":"a1","name":"treasury","address":"0x52908400098527886E0F7030069857D2E4169EE7","chainType":"EVM","createdAt":1},)"
    R"({"id":"b2","name":"Solana friend","address":"4Nd1mBQtrMJVYVfKf2PJy9NZUZdTAsp7D4xWLs4gDB4T","chainType":"NON-EVM","createdAt":2},)"
    R"({"id":"c3","name":"","address":"short"}])";

// A window background of one colour, to see whether a page paints over it.
class Backdrop : public QWidget {
public:
    // Used both for painting and for the expected pixel, so the comparison cannot drift from what
    // was drawn.
    static QColor colour() { return QColor(200, 30, 160); }

protected:
    // Fills the whole widget, so a child that paints a background of its own changes the pixel
    // sampled above it.
    void paintEvent(QPaintEvent*) override { QPainter(this).fillRect(rect(), colour()); }
};

// The store's file on disk, read as raw text to show that a refused save left its bytes alone.
std::filesystem::path settingsFile(const SettingsBench& bench) { return bench.dir.path() / "kovra-desktop-store.json"; }

} // namespace

TEST(AddressBook, RowsSearchAndEmptyStates)
{
    SettingsBench bench;
    // Stored before the view exists: the rows are there as soon as the view is built, without a
    // call to load(), while the bare model further down stays in its loading state until load()
    // runs.
    bench.stack.storage->setJSON("contacts", asBytes(kTwoContacts));
    AddressBookView view(new AddressBookModel(bench.host), true);
    AddressBookModel& model = view.model();
    auto rows = model.rows();
    ASSERT_EQ(rows.size(), 3u);
    EXPECT_EQ(rows[0].initial, "T");
    // A long address keeps its first eight characters and its last six:
    // 0x52908400098527886E0F7030069857D2E4169EE7 becomes 0x529084, three dots and 169EE7. The five
    // characters of "short" below stay whole.
    EXPECT_EQ(rows[0].address, "0x529084...169EE7");
    EXPECT_EQ(rows[2].address, "short");
    EXPECT_EQ(rows[2].chainType, "Unknown");
    // The label is "Delete " followed by the name, so an empty name leaves the trailing space.
    EXPECT_EQ(rows[2].deleteLabel, "Delete ");
    EXPECT_EQ(view.findChildren<QWidget*>(QStringLiteral("contact")).size(), 3);

    // Typed as key events, so the path from the field to the model is tested too. The search
    // ignores case and covers addresses: "4ND1" finds the address starting with 4Nd1, whose
    // contact's name does not contain it.
    QTest::keyClicks(view.searchField()->edit(), QStringLiteral("4ND1"));
    ASSERT_EQ(model.shown().size(), 1u);
    EXPECT_EQ(model.shown()[0].id, "b2");
    view.searchField()->edit()->setText(QStringLiteral("nobody"));
    ASSERT_TRUE(model.empty());
    EXPECT_EQ(model.empty()->title, "No contacts found");
    EXPECT_EQ(model.empty()->message, "Try a different search term.");

    // A second bench has its own folder and keychain, so none of the contacts stored above reach
    // it.
    SettingsBench none;
    AddressBookModel empty(none.host);
    EXPECT_EQ(empty.empty()->title, "Loading contacts...");
    empty.load();
    EXPECT_EQ(empty.empty()->title, "No contacts yet");
    // Two spaces already count as a search when the title is chosen: the list is just as empty as
    // before, yet the text changes from "No contacts yet" to "No contacts found".
    empty.setSearch(QStringLiteral("  "));
    EXPECT_EQ(empty.empty()->title, "No contacts found");
}

TEST(AddressBook, OpenAddAndDeleteThroughTheConfirmation)
{
    SettingsBench bench;
    bench.stack.storage->setJSON("contacts", asBytes(kTwoContacts));
    // Declared after the bench so that it is destroyed first: the window owns the view, and the
    // view's model works on the bench's host.
    QWidget window;
    window.resize(1000, 800);
    new ModalHost(&window);
    auto* view = new AddressBookView(new AddressBookModel(bench.host), true, &window);
    window.show();
    AddressBookModel& model = view->model();
    // Takes the row's index, not an id: row 1 is the contact b2, whose id ends the path. The add
    // button goes to the same path without an id, which means a new contact.
    model.open(1);
    QTest::mouseClick(view->addButton(), Qt::LeftButton);
    EXPECT_EQ(bench.host.paths, (std::vector<std::string>{"/settings/address-book/edit/b2", "/settings/address-book/edit"}));

    auto trashes = view->findChildren<Button*>(QStringLiteral("delete"));
    ASSERT_EQ(trashes.size(), 3u);
    // The click only asks. The contact stays in the list until confirmDelete(), so cancelling
    // closes the sheet with all three rows still shown.
    QTest::mouseClick(trashes[0], Qt::LeftButton);
    ASSERT_TRUE(model.deleting());
    EXPECT_EQ(model.deleteMessage(), "Remove \"treasury\" from your address book?");
    EXPECT_TRUE(view->deleteSheet()->isPresented());
    model.cancelDelete();
    EXPECT_FALSE(view->deleteSheet()->isPresented());
    EXPECT_EQ(model.shown().size(), 3u);

    model.askDelete(0);
    model.confirmDelete();
    EXPECT_EQ(model.shown().size(), 2u);
    // Read back from storage rather than from the model, to prove that the deletion was written
    // and not just dropped from the shown rows.
    auto stored = bench.stack.storage->object("contacts");
    ASSERT_TRUE(stored);
    EXPECT_EQ(stored->size(), 2u);
    EXPECT_EQ(*stored->at(0)->find("id")->string(), "b2");

    // Back goes to the settings entry only while the wallet is unlocked.
    bench.host.paths.clear();
    // The fake host's go() records a path only while its state is unlocked, so the locked state
    // has to be set before back() is called.
    bench.host.setState(AuthSession::State::locked);
    model.back();
    EXPECT_TRUE(bench.host.paths.empty());
}

TEST(AddressBook, UnreadableListIsShownAsSuchAndNeverWritten)
{
    SettingsBench bench;
    // The first element is an object, the second a plain string. One element of the wrong kind
    // makes the whole list unreadable; the first is not shown on its own, since saving a partial
    // list would lose the rest.
    bench.stack.storage->setJSON("contacts", asBytes(R"([{"id":"a"},"x"])"));
    const std::string before = test::readFile(settingsFile(bench));
    AddressBookModel book(bench.host);
    book.load();
    ASSERT_TRUE(book.empty());
    EXPECT_EQ(book.empty()->title, "Contacts Unavailable");

    // No id means a new contact. Its name and address are both valid, so the refusal below can
    // come only from the unreadable list.
    AddEditContactModel editor(bench.host, std::nullopt);
    editor.setName(QStringLiteral("New"));
    editor.setAddress(QStringLiteral("4Nd1mBQtrMJVYVfKf2PJy9NZUZdTAsp7D4xWLs4gDB4T"));
    editor.save();
    EXPECT_EQ(bench.host.lastAlert(), "Save Failed: Your saved contacts could not be read, so nothing was changed.");
    // A failed save does not navigate: the editor stays open with what was typed.
    EXPECT_TRUE(bench.host.paths.empty());
    EXPECT_EQ(test::readFile(settingsFile(bench)), before);
}

TEST(ContactEditor, AddEditAndTheirChecks)
{
    SettingsBench bench;
    AddEditContactView view(new AddEditContactModel(bench.host, std::nullopt), true);
    AddEditContactModel& model = view.model();
    EXPECT_FALSE(view.saveButton()->isEnabled());
    EXPECT_EQ(view.saveButton()->text(), "Save Contact");

    // Sixty characters are typed and fifty kept, in the model and in the field alike; the two must
    // not differ, or the user would see a name other than the one saved.
    QTest::keyClicks(view.nameField()->edit(), QString(60, QLatin1Char('n')));
    EXPECT_EQ(model.name().size(), 50);
    EXPECT_EQ(view.nameField()->text().size(), 50);

    // A mistyped checksum is neither EVM nor Solana.
    view.addressField()->edit()->setText(QStringLiteral("52918411198527886e1F7131169857D2E4169EE7"));
    EXPECT_TRUE(model.detectedBadge().isEmpty());
    EXPECT_TRUE(view.typeBadge()->isHidden());
    model.save();
    EXPECT_EQ(bench.host.lastAlert(), "Invalid Address: Enter a valid EVM or Solana address.");

    // The paste takes trimmed text of up to 256 characters.
    QGuiApplication::clipboard()->setText(QString(300, QLatin1Char('1')));
    // The 300 characters are over the limit, so the paste is refused as a whole rather than cut to
    // 256, and the address typed before stays.
    QTest::mouseClick(view.pasteButton(), Qt::LeftButton);
    EXPECT_EQ(model.address(), "52918411198527886e1F7131169857D2E4169EE7");
    // The two leading spaces and the line break are trimmed before the text reaches the field; the
    // badge then names the detected chain.
    QGuiApplication::clipboard()->setText(QStringLiteral("  4Nd1mBQtrMJVYVfKf2PJy9NZUZdTAsp7D4xWLs4gDB4T\n"));
    QTest::mouseClick(view.pasteButton(), Qt::LeftButton);
    EXPECT_EQ(view.addressField()->text(), "4Nd1mBQtrMJVYVfKf2PJy9NZUZdTAsp7D4xWLs4gDB4T");
    EXPECT_EQ(view.typeBadge()->text(), "Solana Address");
    QTest::mouseClick(view.saveButton(), Qt::LeftButton);
    EXPECT_EQ(bench.host.paths, (std::vector<std::string>{"/settings/address-book"}));
    auto stored = Contacts::read(bench.stack.storage.get()).contacts;
    ASSERT_EQ(stored.size(), 1u);
    EXPECT_EQ(stored[0].address, "4Nd1mBQtrMJVYVfKf2PJy9NZUZdTAsp7D4xWLs4gDB4T");
    EXPECT_EQ(stored[0].name, std::string(50, 'n'));
    // The chain type is derived from the address at saving: the Solana address is stored as
    // "NON-EVM", the same word the stored list above uses.
    EXPECT_EQ(stored[0].chainType, "NON-EVM");

    // The same address in another case is a duplicate; an edit keeps its own.
    AddEditContactModel second(bench.host, std::nullopt);
    second.setName(QStringLiteral("Treasury"));
    second.setAddress(QStringLiteral("0x52908400098527886E0F7030069857D2E4169EE7"));
    second.save();
    AddEditContactModel third(bench.host, std::nullopt);
    third.setName(QStringLiteral("Other"));
    third.setAddress(QStringLiteral("0x52908400098527886e0f7030069857d2e4169ee7"));
    third.save();
    EXPECT_EQ(bench.host.lastAlert(), "Duplicate Address: This address is already saved as \"Treasury\".");

    // Given an id, the editor fills its fields from storage and its button reads "Update Contact"
    // instead of "Save Contact".
    AddEditContactView edit(new AddEditContactModel(bench.host, stored[0].id), true);
    EXPECT_EQ(edit.saveButton()->text(), "Update Contact");
    EXPECT_EQ(edit.addressField()->text().toStdString(), stored[0].address);
    edit.nameField()->edit()->setText(QStringLiteral("Renamed"));
    bench.host.paths.clear();
    // The address is unchanged and so already in the list, under this very contact. The duplicate
    // check has to leave out the contact being edited, or no rename could be saved.
    edit.model().save();
    EXPECT_EQ(bench.host.paths, (std::vector<std::string>{"/settings/address-book"}));
    // The renamed contact is still the first of the list, ahead of "Treasury": an edit replaces
    // the entry in its place.
    EXPECT_EQ(Contacts::read(bench.stack.storage.get()).contacts[0].name, "Renamed");

    // An id that is not stored leaves for the list without a history entry.
    bench.host.paths.clear();
    AddEditContactModel missing(bench.host, std::string("nope"));
    missing.load();
    EXPECT_EQ(bench.host.paths, (std::vector<std::string>{"replace /settings/address-book"}));
}

TEST(HelpCenter, LinksInOrderOpenOnlyWebAddressesEvenWhileLocked)
{
    SettingsBench bench;
    bench.host.setState(AuthSession::State::locked);
    HelpCenterView view(new HelpCenterModel(bench.host), true);
    // The row click below is aimed at the middle of a row, so the rows need real sizes from a
    // shown and laid-out view.
    view.resize(900, 700);
    view.show();
    ASSERT_EQ(view.linkRows().size(), 2u);
    EXPECT_EQ(view.linkRows()[0]->text(), "Terms and Conditions");
    EXPECT_EQ(view.linkRows()[1]->text(), "Privacy Policy");
    // A click between the title and the arrow opens the link too.
    QAbstractButton* row = view.linkRows()[1];
    QTest::mouseClick(row, Qt::LeftButton, {}, QPoint(row->width() / 2, row->height() / 2));
    QTest::mouseClick(view.linkRows()[0], Qt::LeftButton);
    // The order is that of the clicks, privacy policy first, not that of the rows. Each address is
    // the host's web wallet origin followed by the page's path.
    EXPECT_EQ(bench.host.links,
              (std::vector<std::string>{"https://wallet.example/privacy-policy", "https://wallet.example/terms-conditions"}));
    view.model().back();
    EXPECT_TRUE(bench.host.paths.empty());

    // Joined with a page's path this still gives a javascript: address. The scheme is not a web
    // one, so open() raises an alert and the two links recorded earlier stay the only ones.
    bench.host.origin = QStringLiteral("javascript:alert(1)//");
    HelpCenterModel odd(bench.host);
    odd.open(0);
    EXPECT_EQ(bench.host.links.size(), 2u);
    EXPECT_EQ(bench.host.lastAlert(), "Link Unavailable: This page's address is not set up in this build.");
}

TEST(SettingsKit, TitleAndPageFrame)
{
    // This test has no bench, which otherwise makes the application object; Qt needs one before
    // the first widget.
    test::qtApp();
    SettingsTitle plain(QStringLiteral("Title"), std::nullopt, false);
    EXPECT_TRUE(plain.findChildren<QAbstractButton*>().isEmpty());
    EXPECT_EQ(plain.findChild<QLabel*>(QStringLiteral("subtitle")), nullptr);
    SettingsTitle full(QStringLiteral("Title"), QStringLiteral("Sub"), true);
    int backs = 0;
    QObject::connect(&full, &SettingsTitle::back, [&] { ++backs; });
    auto* arrow = full.findChild<QAbstractButton*>(QStringLiteral("back"));
    ASSERT_TRUE(arrow);
    arrow->click();
    EXPECT_EQ(backs, 1);

    QWidget scrolling, snapshot;
    new SettingsPage(&scrolling, false);
    new SettingsPage(&snapshot, true);
    // The second argument picks the form: false puts the content in a scroll area, true lays it
    // out without one.
    EXPECT_NE(scrolling.findChild<QScrollArea*>(), nullptr);
    EXPECT_EQ(snapshot.findChild<QScrollArea*>(), nullptr);

    // Neither form paints a background of its own: the window's gradient shows under the page.
    for (bool snapshotForm : {false, true}) {
        Backdrop backdrop;
        backdrop.resize(400, 300);
        auto* view = new QWidget(&backdrop);
        view->setGeometry(backdrop.rect());
        auto* page = new SettingsPage(view, snapshotForm);
        page->content()->addWidget(new SettingsTitle(QStringLiteral("Title"), std::nullopt, false));
        backdrop.show();
        const QImage picture = backdrop.grab().toImage();
        // Sampled in the middle, ten pixels above the lower edge: well below the title, where
        // nothing but the page itself lies over the backdrop.
        EXPECT_EQ(picture.pixelColor(picture.width() / 2, picture.height() - 10), Backdrop::colour())
            << (snapshotForm ? "snapshot" : "scrolling");
    }

    RevealPasswordField field(QStringLiteral("Enter password"));
    int submits = 0;
    QObject::connect(&field, &RevealPasswordField::submitted, [&] { ++submits; });
    QTest::keyClicks(field.input()->edit(), QStringLiteral("abc"));
    QTest::keyClick(field.input()->edit(), Qt::Key_Return);
    // Switches between hidden and readable text. Return has to submit in both modes, hence two
    // submits, and the typed text has to survive the switch.
    field.toggle()->click();
    QTest::keyClick(field.input()->edit(), Qt::Key_Return);
    EXPECT_EQ(submits, 2);
    EXPECT_EQ(field.text(), "abc");
}

TEST(SettingsKit, AccountMenuShowsTheNameOverTheShortAddress)
{
    SettingsBench bench;
    {
        // No accounts: the one note in the list cannot be chosen.
        ShowPrivateKeyView view(new ShowPrivateKeyModel(bench.host), true);
        // The accounts load asynchronously, so events must run until they are there; the menu's
        // texts are read after that.
        ASSERT_TRUE(test::until([&] { return view.model().isLoaded(); }));
        MenuButton* menu = view.accountMenu();
        EXPECT_EQ(menu->text(), "Select wallet account");
        EXPECT_EQ(menu->subtitle(), "No account selected");
        ASSERT_EQ(menu->menu()->actions().size(), 1);
        EXPECT_FALSE(menu->menu()->actions()[0]->isEnabled());
    }
    // Writes the wallet straight into storage, past the running session. The account is named
    // "Account 1" because the helper numbers accounts by their position, starting at one.
    bench.storeWallet({{"0x52908400098527886E0F7030069857D2E4169EE7", "0x" + std::string(64, '1')}}, "");
    // Opens a new session that loads the stored wallet. The first view lives in its own block so
    // that it is gone before the session it used is replaced.
    bench.restart();
    ShowPrivateKeyView view(new ShowPrivateKeyModel(bench.host), true);
    ASSERT_TRUE(test::until([&] { return view.model().isLoaded(); }));
    MenuButton* menu = view.accountMenu();
    EXPECT_EQ(menu->text(), "Account 1");
    EXPECT_EQ(menu->subtitle(), "0x529084...169EE7");
    ASSERT_EQ(menu->menu()->actions().size(), 1);
    EXPECT_TRUE(menu->menu()->actions()[0]->isEnabled());
    // Two lines in a padded box across the form's width.
    const QFontMetrics title(Theme::font(13, Theme::Weight::semibold));
    // More than two title lines high, so the name and the address below it both fit with some
    // padding.
    EXPECT_GT(menu->sizeHint().height(), 2 * title.height());
    EXPECT_EQ(menu->sizePolicy().horizontalPolicy(), QSizePolicy::Expanding);
}
