// The page kit's controls: button looks, token-row and address texts, the copy menu, the
// password field, page pieces and the app images.
#include <gtest/gtest.h>

#include <QAction>
#include <QClipboard>
#include <QFile>
#include <QLabel>
#include <QLocale>
#include <QMenu>
#include <QPainter>
#include <QScrollArea>
#include <QScrollBar>
#include <QSignalSpy>
#include <QTest>
#include <QUrl>

#include "Accounts/ChainCatalog.hpp"
#include "Kit/Assets.hpp"
#include "Encoding/Json.hpp"
#include "Kit/Button.hpp"
#include "Kit/CopyMenu.hpp"
#include "Kit/Fields.hpp"
#include "Kit/KitStyle.hpp"
#include "Kit/MenuButton.hpp"
#include "Kit/PageKit.hpp"
#include "Kit/PaintWorkers.hpp"
#include "Kit/RemoteIcon.hpp"
#include "Kit/Theme.hpp"
#include "Kit/TokenRow.hpp"
#include "QtTestApp.hpp"
#include "TestSupport.hpp"
#include "Wallet/WalletTexts.hpp"

using namespace kovra;

namespace {

// Tests the page kit's widgets and helpers one by one: functions that only compute looks, texts or
// positions are compared with tables of expected values, and live widgets are driven with clicks
// and keys. The fixture starts the application and fixes the locales first, because the expected
// amounts are written in US form. Some tests change state of the whole process: the style sheet,
// the clipboard or the image folder. The sheet and the folder are put back by the test that
// changed them.
class Controls : public ::testing::Test {
protected:
    void SetUp() override
    {
        test::qtApp();
        // Qt's default locale and the wallet's own are separate settings, so both are fixed.
        // Otherwise texts such as "$3,000.00" could follow the machine's language.
        QLocale::setDefault(QLocale(QLocale::English, QLocale::UnitedStates));
        WalletTokens::setLocale("en_US");
    }
};

// Builds a token with just the members given. One left out is absent, which the cases below keep
// apart from one that is present but empty or of the wrong type.
Json token(std::initializer_list<std::pair<const char*, Json>> members)
{
    Json t = Json::emptyObject();
    for (const auto& [key, value] : members) t.set(key, value);
    return t;
}

} // namespace

TEST_F(Controls, ButtonLooksFollowEnabledAndPressed)
{
    // Rounds to whole percent, since a colour stores its alpha in integer steps and 0.85 need not
    // come back exactly.
    auto alpha = [](const QColor& c) { return std::lround(c.alphaF() * 100); };
    EXPECT_EQ(alpha(Button::primaryLook(true, false).background), 100);
    EXPECT_EQ(alpha(Button::primaryLook(true, true).background), 85);
    // Disabled: an orange label on a faint orange fill, pressed or not.
    EXPECT_EQ(alpha(Button::primaryLook(false, false).background), 16);
    EXPECT_EQ(Button::primaryLook(false, true), Button::primaryLook(false, false));
    EXPECT_EQ(Button::primaryLook(false, false).foreground, Theme::orange());
    EXPECT_EQ(Button::primaryLook(true, false).background.rgb(), Theme::orange().rgb());
    EXPECT_EQ(Button::primaryLook(true, false).foreground, Theme::ink());
    EXPECT_EQ(alpha(Button::secondaryLook(true, false).background), 4);
    EXPECT_EQ(alpha(Button::secondaryLook(true, true).background), 8);
    EXPECT_EQ(Button::secondaryLook(true, false).border, Theme::border());
    EXPECT_EQ(Button::secondaryLook(true, false).foreground, Theme::textPrimary());
    EXPECT_EQ(Button::secondaryLook(false, false).foreground, Theme::textSecondary()) << "a disabled one looks it";

    // The four combinations of the two flags, unpressed. Only the two primary ones go without a
    // border, which the loop reads as a border alpha of 0.
    struct Case {
        bool destructive, primary;
        QColor foreground, background;
        bool bordered;
    };
    const Case cases[] = {
        {false, false, Theme::textPrimary(), Theme::surface(), true},
        {false, true, Theme::ink(), Theme::orange(), false},
        {true, false, Theme::red(), Theme::scaled(Theme::red(), 0.12), true},
        {true, true, Theme::ink(), Theme::red(), false},
    };
    for (const auto& c : cases) {
        auto look = Button::smallLook(c.destructive, c.primary, false);
        EXPECT_EQ(look.foreground, c.foreground);
        EXPECT_EQ(look.background, c.background);
        EXPECT_EQ(look.border.alpha() > 0, c.bordered);
        EXPECT_EQ(look.opacity, 1.0);
        // Pressing may change anything but the label: the look has to differ from the unpressed
        // one while its foreground and full opacity stay.
        auto pressed = Button::smallLook(c.destructive, c.primary, true);
        EXPECT_EQ(pressed.opacity, 1.0) << "the label is never faded";
        EXPECT_NE(pressed, look) << "pressing shows";
        EXPECT_EQ(pressed.foreground, look.foreground);
    }

    // A real button reads its own state.
    Button button("Continue");
    EXPECT_EQ(button.look(), Button::primaryLook(true, false));
    button.setDown(true);
    EXPECT_EQ(button.look(), Button::primaryLook(true, true));
    button.setEnabled(false);
    // The button is still down when it is disabled, so the look is asked for with both facts. The
    // check above on disabled looks shows that the press then makes no difference.
    EXPECT_EQ(button.look(), Button::primaryLook(false, true));
    // A small one that cannot act is dimmed (a pager's Previous on the first page).
    Button small("Previous", Button::Kind::small);
    EXPECT_EQ(small.look().opacity, 1.0);
    small.setEnabled(false);
    // Disabling fades the whole small button to half and leaves its foreground as it was, unlike
    // the primary and secondary kinds, which change colours.
    EXPECT_EQ(small.look().opacity, 0.5);
    EXPECT_EQ(small.look().foreground, Button::smallLook(false, false, false).foreground);
    EXPECT_GE(button.sizeHint().height(), 44);
}

TEST_F(Controls, TokenRowTexts)
{
    struct Case {
        Json token;
        const char* title;
        const char* subtitle;
        const char* usd;
        const char* balance;
    };
    // The worth is the balance times the rate: 1.5 * 2000 gives "$3,000.00", and 2 * 0.004 = 0.008
    // is under a cent but not nothing, hence "<$0.01". The subtitle drops the network part when
    // that member is absent or empty, and an absent or empty name makes the symbol the title.
    const Case cases[] = {
        {token({{"symbol", "ETH"}, {"name", "Ether"}, {"networkSymbol", "ETH"}, {"balance", 1.5}, {"usdRate", 2000}}),
         "Ether", "ETH \u00B7 ETH", "$3,000.00", "1.5000"},
        // Numeric texts are not numbers: they count as 0.
        {token({{"symbol", "USDT"}, {"balance", "1.5"}, {"usdRate", 1}}), "USDT", "USDT", "$0.00", "0"},
        {token({{"symbol", "USDT"}, {"name", ""}, {"balance", 2}, {"usdRate", 0.004}}), "USDT", "USDT", "<$0.01", "2.0000"},
        // Held without a price (a rate of 0 means "unknown"): the worth is unknown, not nothing.
        {token({{"symbol", "USDT"}, {"balance", 2}, {"usdRate", 0}}), "USDT", "USDT", "\u2014", "2.0000"},
        {token({{"symbol", "USDT"}, {"balance", 2}, {"usdRate", -1}}), "USDT", "USDT", "\u2014", "2.0000"},
        {token({{"symbol", "USDT"}, {"balance", 2}, {"usdRate", "1"}}), "USDT", "USDT", "\u2014", "2.0000"},
        // Nothing held is worth nothing, price or not.
        {token({{"symbol", "USDT"}, {"balance", 0}, {"usdRate", 0}}), "USDT", "USDT", "$0.00", "0"},
        {token({{"symbol", "X"}, {"balance", 0.00005}, {"usdRate", 1}}), "X", "X", "<$0.01", "<0.0001"},
        {token({{"symbol", "X"}, {"balance", 999.99999}}), "X", "X", "\u2014", "1000.0000"},
        {token({{"symbol", "X"}, {"balance", 1000}, {"usdRate", 1}}), "X", "X", "$1,000.00", "1,000"},
        {token({{"symbol", "X"}, {"balance", 1234.5678}, {"networkSymbol", ""}}), "X", "X", "\u2014", "1,234.57"},
        {token({{"symbol", "X"}, {"balance", -3}, {"usdRate", 1}}), "X", "X", "<$0.01", "<0.0001"},
        {token({{"symbol", 5}, {"name", 7}, {"balance", true}}), "", "", "$0.00", "0"},
        {token({{"symbol", "X"}, {"balance", 12.3456789}}), "X", "X", "\u2014", "12.3457"},
        {token({{"symbol", "X"}, {"balance", 0.125}}), "X", "X", "\u2014", "0.1250"},
    };
    for (const auto& c : cases) {
        auto texts = TokenRow::texts(c.token);
        SCOPED_TRACE(c.token.dump());
        EXPECT_EQ(texts.title, QString::fromUtf8(c.title));
        EXPECT_EQ(texts.subtitle, QString::fromUtf8(c.subtitle));
        EXPECT_EQ(texts.usd, QString::fromUtf8(c.usd));
        // The number of decimals is chosen before rounding: 999.99999 is below 1000, keeps four
        // decimals and reads "1000.0000" without a separator, while 1000 itself reads "1,000" and
        // 1234.5678 reads "1,234.57".
        EXPECT_EQ(texts.balance, c.balance);
    }
    // Halves are judged on the 17-digit form of the stored value: 1.00005 is stored just above
    // the half, 0.00015 just below it.
    EXPECT_EQ(TokenRow::balanceText(1.00005), "1.0001");
    // Rounding the decimal digits as typed would give "0.0002" here, so this value shows that the
    // stored number decides.
    EXPECT_EQ(TokenRow::balanceText(0.00015), "0.0001");
}

TEST_F(Controls, TokenRowShowsItsTextsAsPlainTextAndCallsOnPress)
{
    int presses = 0;
    TokenRow row(token({{"symbol", "<b>X</b>"}, {"balance", 1}, {"usdRate", 1}}), [&] { ++presses; });
    row.resize(400, 70);
    row.show();
    // A symbol comes from token data and may contain markup. With Qt's automatic text format
    // "<b>X</b>" would be drawn as a bold X instead of the characters themselves.
    for (auto* label : row.findChildren<QLabel*>()) EXPECT_EQ(label->textFormat(), Qt::PlainText);
    EXPECT_EQ(row.findChild<QLabel*>("usd")->text(), "$1.00");
    QTest::mouseClick(&row, Qt::LeftButton, {}, QPoint(200, 35));
    EXPECT_EQ(presses, 1);

    TokenRow silent(token({{"symbol", ""}}));
    // Built without a callback, so a press has to cope with an empty one. The empty symbol leaves
    // no picture to show either.
    silent.click(); // no action: nothing happens
    EXPECT_FALSE(silent.icon()->showsImage());
}

// One coin, one picture whichever list brought the row: the wallet's icon tables, not the row's own
// "icon" text alone; a network badge where the tables know the network; the engines' account-type
// picture (the word "EVM") is no token's icon, so Tolk shows its letter.
TEST_F(Controls, TokenRowIconsComeFromTheWalletsTables)
{
    // The row's own "icon" is empty here, so a picture can only have come from the lookup by the
    // token's other members.
    TokenRow fromPortfolio(token({{"symbol", "ETH"}, {"name", "Ethereum"}, {"icon", ""}, {"isNative", true}, {"networkSymbol", "ETH"}}));
    EXPECT_TRUE(fromPortfolio.icon()->showsImage());
    // The badge may be null, so its presence is asserted before the next line uses it.
    ASSERT_TRUE(fromPortfolio.badge());
    EXPECT_TRUE(fromPortfolio.badge()->showsImage());

    TokenRow tolk(token({{"symbol", "TOLK"}, {"name", "Tolk"}, {"icon", Json(ChainCatalog::accountIcon("EVM"))},
                         {"tokenAddress", "0x5FbDB2315678afecb367f032d93F642f64180aa3"}, {"networkSymbol", "Ulvar"}}));
    EXPECT_FALSE(tolk.icon()->showsImage());
    ASSERT_TRUE(tolk.badge());
}

TEST_F(Controls, AddressPillShortensLongAddresses)
{
    struct Case {
        const char* address;
        const char* shown;
    };
    // The limit lies between 14 and 15 characters: 14 are shown whole, 15 become the first six,
    // three dots and the last four. An empty address gives a sentence instead of an empty pill.
    const Case cases[] = {
        {"", "No wallet selected"},
        {"abcdefghijklmn", "abcdefghijklmn"},
        {"abcdefghijklmno", "abcdef...lmno"},
        {"0x52908400098527886E0F7030069857D2E4169EE7", "0x5290...9EE7"},
    };
    for (const auto& c : cases) EXPECT_EQ(WalletAddressPill::displayAddress(c.address), c.shown);
    int presses = 0;
    WalletAddressPill pill("");
    // The empty pill is clicked on purpose: having no wallet must not make it dead.
    QObject::connect(&pill, &QAbstractButton::clicked, [&] { ++presses; });
    pill.resize(pill.sizeHint());
    pill.show();
    QTest::mouseClick(&pill, Qt::LeftButton);
    EXPECT_EQ(presses, 1);
    EXPECT_EQ(pill.text(), "No wallet selected");
}

TEST_F(Controls, CopyMenuOffersTheExplorerOnlyForWebAddresses)
{
    struct Case {
        CopyMenu::Kind kind;
        const char* url;
        QStringList items;
    };
    // Two conditions have to hold for the explorer entry: the kind is address or hash, and the
    // link is a web address. The token case has a good link and still gets only the copy entry.
    const Case cases[] = {
        {CopyMenu::Kind::address, "https://etherscan.io/address/0xabc", {"Copy Address", "View in Explorer"}},
        {CopyMenu::Kind::hash, "https://etherscan.io/tx/0x1", {"Copy Hash", "View in Explorer"}},
        {CopyMenu::Kind::token, "https://etherscan.io/token/0x1", {"Copy Contract"}},
        {CopyMenu::Kind::address, "", {"Copy Address"}},
        {CopyMenu::Kind::hash, "not a url", {"Copy Hash"}},
        {CopyMenu::Kind::address, "javascript:alert(1)", {"Copy Address"}},
        {CopyMenu::Kind::address, "file:///etc/passwd", {"Copy Address"}},
    };
    QWidget owner;
    for (const auto& c : cases) {
        auto* menu = CopyMenu::build(c.kind, "0xabc", c.url, &owner);
        QStringList items;
        for (auto* action : menu->actions()) items << action->text();
        EXPECT_EQ(items, c.items) << c.url;
    }
    // The wallet's own link check decides, also where a URL parser would take the text: a link
    // longer than any explorer's is no link to open.
    const QString overlong = QStringLiteral("https://etherscan.io/tx/") + QString(9000, QLatin1Char('a'));
    // Shows that Qt's strict parser accepts the link, so the refusal on the next line cannot be
    // put down to a malformed address.
    EXPECT_TRUE(QUrl(overlong, QUrl::StrictMode).isValid());
    EXPECT_FALSE(CopyMenu::offersExplorer(CopyMenu::Kind::hash, overlong));
    auto* menu = CopyMenu::build(CopyMenu::Kind::hash, "0xfeed", "", &owner);
    // A known old text goes in first, so that finding "0xfeed" afterwards proves the action wrote
    // it.
    QGuiApplication::clipboard()->setText("old");
    menu->actions().first()->trigger();
    EXPECT_EQ(QGuiApplication::clipboard()->text(), "0xfeed");
}

// A bare edit fills nothing of the field around it and keeps its text where it was, whether the
// kit's style draws it (the first frames) or the application's style sheet does (from then on).
TEST_F(Controls, ABareLineEditLooksTheSameWithAndWithoutTheStyleSheet)
{
    // Paints one flat colour behind the edit, so anything the edit fills in shows up as a pixel
    // that differs.
    class Field : public QWidget {
    protected:
        void paintEvent(QPaintEvent*) override { QPainter(this).fillRect(rect(), QColor(200, 30, 40)); }
    };
    // Builds a fresh field on each call, so the edit takes up whichever styling is in force at
    // that moment. The size hint is returned with the picture because a style could also change
    // the height.
    auto draw = [](const QString& text) {
        Field field;
        field.resize(240, 40);
        auto* edit = new QLineEdit(&field);
        KitStyle::makeBare(*edit);
        edit->setFont(Theme::font(15));
        edit->setPlaceholderText(text);
        edit->setGeometry(0, 0, 240, edit->sizeHint().height());
        return std::pair(field.grab().toImage(), edit->sizeHint());
    };
    const QString sheet = qApp->styleSheet();
    // With an empty application sheet both halves of the comparison would run under the same
    // styling and prove nothing.
    ASSERT_FALSE(sheet.isEmpty());
    qApp->setStyleSheet(QString());
    const auto [emptyByStyle, hintByStyle] = draw(QString());
    const auto [textByStyle, textHintByStyle] = draw(QStringLiteral("Enter your password"));
    // Needed for the second pair of pictures, and it also leaves the application as it was for the
    // tests that follow.
    qApp->setStyleSheet(sheet);
    const auto [emptyBySheet, hintBySheet] = draw(QString());
    const auto [textBySheet, textHintBySheet] = draw(QStringLiteral("Enter your password"));

    // QImage equality looks at more than the visible colour, so the expected picture copies the
    // size, format and pixel ratio of a grabbed one.
    QImage field(emptyByStyle.size(), emptyByStyle.format());
    field.setDevicePixelRatio(emptyByStyle.devicePixelRatio());
    field.fill(QColor(200, 30, 40));
    EXPECT_TRUE(emptyByStyle == field) << "the kit style filled the field";
    EXPECT_TRUE(emptyBySheet == field) << "the style sheet filled the field";
    // Guards the next comparison: two pictures without any placeholder would be equal as well.
    EXPECT_FALSE(textByStyle == field) << "no placeholder drawn";
    EXPECT_TRUE(textByStyle == textBySheet) << "the text moved";
    EXPECT_EQ(hintByStyle, hintBySheet);
    EXPECT_EQ(textHintByStyle, textHintBySheet);
}

TEST_F(Controls, PasswordFieldTogglesVisibilityAndKeepsTheText)
{
    PasswordField field("Password");
    int submits = 0;
    QObject::connect(&field, &InputField::submitted, [&] { ++submits; });
    field.show();
    QTest::keyClicks(field.edit(), "secret");
    EXPECT_EQ(field.edit()->echoMode(), QLineEdit::Password);
    EXPECT_EQ(field.edit()->placeholderText(), "Password");
    // The first click shows the password and the second hides it again. The text is read after
    // each one, because switching the echo mode must not lose what was typed.
    QTest::mouseClick(field.toggle(), Qt::LeftButton);
    EXPECT_EQ(field.edit()->echoMode(), QLineEdit::Normal);
    EXPECT_EQ(field.text(), "secret");
    EXPECT_EQ(field.edit()->placeholderText(), "Password");
    QTest::mouseClick(field.toggle(), Qt::LeftButton);
    EXPECT_EQ(field.edit()->echoMode(), QLineEdit::Password);
    EXPECT_EQ(field.text(), "secret");
    QTest::keyClick(field.edit(), Qt::Key_Return);
    EXPECT_EQ(submits, 1);
}

TEST_F(Controls, PagePieces)
{
    PageTitle plain(std::nullopt, "Title");
    // A missing eyebrow must add no label at all, not an empty one that would still take up space.
    EXPECT_EQ(plain.findChildren<QLabel*>().size(), 1);
    EXPECT_EQ(plain.findChildren<ArrowBackButton*>().size(), 0);
    PageTitle full(QString("Eyebrow"), "Title");
    int backs = 0;
    QObject::connect(&full, &PageTitle::back, [&] { ++backs; });
    // The back button exists only after this call. Its click has to come out as the title's own
    // back signal, which is what the counter listens to.
    auto* back = full.addBackButton();
    EXPECT_EQ(back->accessibleName(), "Go back");
    back->click();
    EXPECT_EQ(backs, 1);

    EmptyCard bare(std::nullopt, "Nothing", std::nullopt);
    EXPECT_EQ(bare.findChildren<QLabel*>().size(), 1);
    EXPECT_EQ(bare.stack()->contentsMargins(), QMargins(24, 24, 24, 24));
    EXPECT_EQ(bare.sizePolicy().horizontalPolicy(), QSizePolicy::Expanding);

    // Without a width the skeleton stretches with its layout, so only its height is fixed; with
    // one, both are.
    Skeleton stretched(18);
    EXPECT_EQ(stretched.sizePolicy().horizontalPolicy(), QSizePolicy::Expanding);
    EXPECT_EQ(stretched.height(), 18);
    Skeleton sized(18, 120);
    EXPECT_EQ(sized.width(), 120);

    ContentPage page(560, true);
    page.resize(400, 600); // narrower than the column: the side padding stays
    page.show();
    // The resize reaches the column through posted layout events, so they are handled before the
    // geometry is read.
    QApplication::processEvents();
    EXPECT_EQ(page.column()->geometry().left(), 32);
    EXPECT_EQ(page.column()->width(), 400 - 64);
    EXPECT_EQ(page.widget()->layout()->contentsMargins(), QMargins(32, 44, 32, 48));
    page.resize(1000, 600);
    QApplication::processEvents();
    EXPECT_EQ(page.column()->width(), 560);
    // With room to spare the column keeps its full 560 and is centred: (1000 - 560) / 2 = 220 on
    // the left. In the narrow page above it gave way instead, to 400 - 2 * 32 = 336.
    EXPECT_EQ(page.column()->geometry().left(), (1000 - 560) / 2);
}

TEST_F(Controls, AppImagesAreDecodedOnceAndMissingOnesLookedUpAgain)
{
    auto logo = Assets::image("vantri-orbit-logo.png");
    ASSERT_FALSE(logo.isNull());
    // Images that share their pixels have the same cache key; a second decoding would have made a
    // new one.
    EXPECT_EQ(Assets::image("vantri-orbit-logo.png").cacheKey(), logo.cacheKey());
    // A name that climbs out of the folder gives no image, even though the file name at its end is
    // a known one.
    EXPECT_TRUE(Assets::image("../vantri-orbit-logo.png").isNull());

    test::TempDir dir;
    Assets::setFolder(QString::fromStdString(dir.path().string()));
    // Asked for once before the file exists, so the later success shows that the miss was not
    // remembered.
    EXPECT_TRUE(Assets::image("later.png").isNull());
    QImage pixel(4, 4, QImage::Format_ARGB32);
    pixel.fill(Qt::red);
    ASSERT_TRUE(pixel.save(QString::fromStdString((dir.path() / "later.png").string())));
    EXPECT_FALSE(Assets::image("later.png").isNull());

    // An unreadable file is not remembered: once it is fixed it is found.
    auto broken = QString::fromStdString((dir.path() / "broken.png").string());
    {
        // The inner block closes the file before it is read, so its text has reached the disk by
        // then.
        QFile file(broken);
        ASSERT_TRUE(file.open(QIODevice::WriteOnly));
        file.write("not an image");
    }
    EXPECT_TRUE(Assets::image("broken.png").isNull());
    QFile::remove(broken);
    ASSERT_TRUE(pixel.save(broken, "PNG"));
    EXPECT_FALSE(Assets::image("broken.png").isNull());

    // The built-in image wins over a file of the same name in the folder.
    ASSERT_TRUE(pixel.save(QString::fromStdString((dir.path() / "solana.png").string())));
    // The file in the folder is 4 pixels wide, so a width of 256 tells which of the two images was
    // given.
    EXPECT_EQ(Assets::image("solana.png").width(), 256);
    Assets::setFolder(QString());
}

// An image prepared on a worker is the one image() then gives, without reading the file again; a
// file that could not be prepared is looked up again later.
TEST_F(Controls, APreparedAppImageIsFoundReadyAndAFailedOneLookedUpAgain)
{
    test::TempDir dir;
    Assets::setFolder(QString::fromStdString(dir.path().string()));
    const auto path = [&dir](const char* name) { return QString::fromStdString((dir.path() / name).string()); };
    QImage picture(6, 4, QImage::Format_ARGB32);
    picture.fill(QColor(10, 200, 30));
    ASSERT_TRUE(picture.save(path("prepared.png")));

    // These calls may return before the decoding is done. The second name has no file yet and the
    // third leaves the folder, so only the first can become ready.
    Assets::prepare("prepared.png");
    Assets::prepare("notyet.png");
    Assets::prepare("../prepared.png");
    // Everything after this relies on the workers being finished; otherwise the file could be
    // removed before it was decoded.
    paintWorkers().waitForDone();
    ASSERT_TRUE(QFile::remove(path("prepared.png")));
    const QImage ready = Assets::image("prepared.png");
    ASSERT_FALSE(ready.isNull()) << "decoded before the file went";
    // A prepared image may be kept in another pixel format, so it is converted back before the
    // comparison with the original.
    EXPECT_EQ(ready.convertToFormat(QImage::Format_ARGB32), picture);
    EXPECT_EQ(Assets::image("prepared.png").cacheKey(), ready.cacheKey());
    EXPECT_TRUE(Assets::image("../prepared.png").isNull());

    ASSERT_TRUE(picture.save(path("notyet.png")));
    EXPECT_FALSE(Assets::image("notyet.png").isNull());
    Assets::setFolder(QString());
}

// The list of a menu button stays inside its window: under the button while it fits, else on the
// side with more room, as high as the room allows (and scrolling past that).
TEST(MenuButtonList, StaysInsideTheWindow)
{
    // A QRect's last pixel is one less than its position plus its size: 50 + 480 - 1 = 529. The
    // sums below use the edges themselves, 530 and 740.
    const QRect window(100, 50, 640, 480); // bottom edge at y 529, right edge at x 739
    const struct {
        const char* name;
        QRect button;
        QSize wanted;
        QRect placed;
    } cases[] = {
        {"fits under the button", {120, 100, 80, 30}, {200, 150}, {120, 134, 200, 150}},
        {"too long: cut at the bottom edge less the margin", {120, 100, 80, 30}, {200, 900}, {120, 134, 200, 388}},
        {"too wide: as wide as the window allows", {120, 100, 80, 30}, {900, 100}, {108, 134, 624, 100}},
        {"near the right edge: moved left", {700, 100, 30, 30}, {200, 100}, {532, 134, 200, 100}},
        {"never narrower than the button", {120, 100, 80, 30}, {40, 100}, {120, 134, 80, 100}},
        {"near the bottom: above, where there is more room", {120, 480, 80, 30}, {200, 300}, {120, 176, 200, 300}},
        {"near the bottom and long: above, cut at the top", {120, 480, 80, 30}, {200, 900}, {120, 58, 200, 418}},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        const QRect placed = MenuButton::listGeometry(c.button, c.wanted, window, 4, 8);
        EXPECT_EQ(placed, c.placed);
        // Checks the rule itself beside the numbers, so a wrong rectangle in the table cannot pass
        // unnoticed.
        EXPECT_TRUE(window.adjusted(8, 8, -8, -8).contains(placed));
    }
}

TEST_F(Controls, AMenuButtonsLongListScrollsInsideASmallWindow)
{
    QWidget window;
    window.resize(640, 480);
    auto* button = new MenuButton(QStringLiteral("All popular networks"), &window);
    button->move(20, 300);
    QStringList titles;
    for (int i = 0; i < 40; ++i) titles << QStringLiteral("Network %1").arg(i);
    // Qt takes a single ampersand in a button's text as a shortcut mark, so this title shows
    // whether the name survives as it was given.
    titles[3] = QStringLiteral("Fish & Chips");
    button->setChoices(titles, 1);
    window.show();
    // Created after the choices are set, so only what the clicks cause is counted.
    QSignalSpy chosen(button, &MenuButton::chosen);

    QTest::mouseClick(button, Qt::LeftButton);
    QScrollArea* list = button->openList();
    ASSERT_NE(list, nullptr);
    EXPECT_TRUE(list->isVisible());
    // The list's position is compared in screen coordinates, so the window's rectangle is mapped
    // there first.
    const QRect inside(window.mapToGlobal(QPoint(0, 0)), window.size());
    EXPECT_TRUE(inside.contains(list->geometry())) << list->geometry().y() << " " << list->geometry().height();
    // Forty entries do not fit: the list scrolls.
    EXPECT_TRUE(list->verticalScrollBar()->isVisible());
    EXPECT_GT(list->verticalScrollBar()->maximum(), 0);

    auto rows = list->widget()->findChildren<QAbstractButton*>();
    // Asserted before the rows are indexed: with fewer rows, the accesses below would run past the
    // end.
    ASSERT_EQ(rows.size(), 40);
    EXPECT_EQ(rows[3]->text(), "Fish & Chips");
    QTest::mouseClick(rows[3], Qt::LeftButton);
    ASSERT_EQ(chosen.size(), 1);
    // The signal carries the position of the pressed row, not its title.
    EXPECT_EQ(chosen[0][0].toInt(), 3);
    // The closed list is deleted later, not during the click on one of its own rows. Delivering
    // the pending deletes here lets the button's pointer to it be checked for null.
    QCoreApplication::sendPostedEvents(nullptr, QEvent::DeferredDelete);
    EXPECT_EQ(button->openList(), nullptr);
}
