/*
 * Builds a widget tree filled with fixed sample data: five columns side by side, then the market
 * section under them. Small helpers make the captions, the column containers, the buttons in a set
 * state and the token records. The page builder puts these together from left to right and from
 * top to bottom, setting each column's width before the column joins the row. Nothing is read from
 * a wallet model, so the values in the code decide what each control is given. The last column and
 * the market section come from the explorer's and the market's own shot code; here they only get a
 * width and a place.
 */
#include "Gallery.hpp"

#include <QGridLayout>
#include <QHBoxLayout>
#include <QVBoxLayout>

#include "Base/LazyLibrary.hpp"
#include "Encoding/Json.hpp"
#include "Kit/Button.hpp"
#include "Kit/DataRow.hpp"
#include "Kit/Fields.hpp"
#include "Kit/NavRow.hpp"
#include "Kit/PageKit.hpp"
#include "Kit/QRCodeView.hpp"
#include "Kit/RemoteIcon.hpp"
#include "Kit/SwapTokenIcon.hpp"
#include "Kit/Theme.hpp"
#include "Kit/TokenRow.hpp"
#include "Kit/WarningCard.hpp"
#include "ExplorerShots.hpp"
#include "MarketShots.hpp"

namespace kovra::shots {

namespace {

// Upper-cases the text itself, so callers write captions in normal case. A caption that lists
// states names them in the order of the controls added after it; reordering those controls means
// rewording the caption.
QLabel* caption(const QString& text, QWidget* parent)
{
    return makeLabel(text.toUpper(), Theme::font(11, Theme::Weight::semibold), Theme::textSecondary(), parent);
}

// The layout is installed by passing the widget to its constructor, which is why callers may cast
// `layout()` back to QVBoxLayout. Another layout type here would make those static casts undefined
// behaviour. The spacing goes through `Theme::ipx` here, so pass it unscaled or it is scaled
// twice.
QWidget* column(QWidget* parent, int spacing = 12)
{
    auto* widget = new QWidget(parent);
    auto* stack = new QVBoxLayout(widget);
    stack->setContentsMargins(0, 0, 0, 0);
    stack->setSpacing(Theme::ipx(spacing));
    return widget;
}

// Sets the pressed look as a state with `setDown`, so no mouse event or click is needed. `enabled`
// comes last, so a disabled button has to spell out `pressed` too: the call ending in `false,
// false` means not pressed and not enabled.
Button* button(const QString& text, Button::Kind kind, QWidget* parent, bool pressed = false, bool enabled = true)
{
    auto* b = new Button(text, kind, parent);
    b->setDown(pressed);
    b->setEnabled(enabled);
    return b;
}

// The two style flags are independent and the destructive one comes first: `false, true` is the
// primary style, `true, false` the destructive one and `true, true` both at once.
Button* small(const QString& text, bool destructive, bool primary, QWidget* parent, bool pressed = false)
{
    auto* b = new Button(text, Button::Kind::small, parent);
    b->setSmallStyle(destructive, primary);
    b->setDown(pressed);
    return b;
}

// A null name, network or icon leaves its key out of the record altogether instead of storing a
// null, which is how a row with incomplete data is made. The symbol, balance and rate are set in
// every case, so the symbol must not be null.
Json token(const char* symbol, const char* name, const char* network, double balance, double rate, const char* icon)
{
    Json t = Json::emptyObject();
    t.set("symbol", symbol);
    if (name) t.set("name", name);
    if (network) t.set("networkSymbol", network);
    t.set("balance", balance);
    t.set("usdRate", rate);
    if (icon) t.set("icon", icon);
    return t;
}

} // namespace

// Returns a page without a parent, so the caller owns it; deleting it deletes the controls too, as
// Qt parents own their children. The QApplication must exist before the call, since widgets are
// created.
QWidget* makeGallery()
{
    auto* page = new QWidget;
    // A plain child widget does not paint a background of its own. This keeps the page solid even
    // if the caller places it inside another widget.
    page->setAutoFillBackground(true);
    auto* outer = new QVBoxLayout(page);
    outer->setContentsMargins(Theme::ipx(32), Theme::ipx(32), Theme::ipx(32), Theme::ipx(32));
    outer->setSpacing(Theme::ipx(12));
    auto* grid = new QHBoxLayout;
    grid->setSpacing(Theme::ipx(28));
    outer->addLayout(grid);

    // Column 1: buttons, small buttons, back arrows, navigation rows.
    auto* first = column(page, 10);
    first->setFixedWidth(Theme::ipx(300));
    auto* l1 = static_cast<QVBoxLayout*>(first->layout());
    auto* title = new PageTitle(QStringLiteral("Kit"), QStringLiteral("Controls"), first);
    title->addBackButton();
    l1->addWidget(title);
    l1->addSpacing(6);
    l1->addWidget(caption(QStringLiteral("Primary: normal, pressed, disabled"), first));
    l1->addWidget(button(QStringLiteral("Continue"), Button::Kind::primary, first));
    l1->addWidget(button(QStringLiteral("Continue"), Button::Kind::primary, first, true));
    l1->addWidget(button(QStringLiteral("Continue"), Button::Kind::primary, first, false, false));
    l1->addWidget(caption(QStringLiteral("Secondary: normal, pressed, with symbol"), first));
    l1->addWidget(button(QStringLiteral("Cancel"), Button::Kind::secondary, first));
    l1->addWidget(button(QStringLiteral("Cancel"), Button::Kind::secondary, first, true));
    auto* lock = button(QStringLiteral("Lock Wallet"), Button::Kind::secondary, first);
    lock->setSymbol(QStringLiteral("lock"));
    l1->addWidget(lock);
    l1->addWidget(caption(QStringLiteral("Small: plain, primary, destructive, both"), first));
    // Created without a parent: the `addLayout` call below hands the row to the column's layout,
    // which then owns it. The buttons already belong to the column widget.
    auto* smalls = new QHBoxLayout;
    smalls->setSpacing(Theme::ipx(8));
    smalls->addWidget(small(QStringLiteral("Edit"), false, false, first));
    smalls->addWidget(small(QStringLiteral("Save"), false, true, first));
    smalls->addWidget(small(QStringLiteral("Delete"), true, false, first));
    smalls->addWidget(small(QStringLiteral("Remove"), true, true, first));
    smalls->addStretch(1);
    l1->addLayout(smalls);
    auto* smallsPressed = new QHBoxLayout;
    smallsPressed->setSpacing(Theme::ipx(8));
    smallsPressed->addWidget(small(QStringLiteral("Edit"), false, false, first, true));
    smallsPressed->addWidget(small(QStringLiteral("Save"), false, true, first, true));
    smallsPressed->addWidget(small(QStringLiteral("Delete"), true, false, first, true));
    smallsPressed->addStretch(1);
    l1->addLayout(smallsPressed);
    l1->addWidget(caption(QStringLiteral("Navigation rows"), first));
    auto* selected = new NavRow(QStringLiteral("chart.bar"), QStringLiteral("Vantri"), NavRow::Size::sidebar, first);
    selected->setSelected(true);
    l1->addWidget(selected);
    l1->addWidget(new NavRow(QStringLiteral("wallet.pass"), QStringLiteral("Wallet"), NavRow::Size::sidebar, first));
    auto* badged = new NavRow(QStringLiteral("arrow.down.circle"), QStringLiteral("App Updates"), NavRow::Size::section, first);
    badged->setBadge(NavRow::Badge{QStringLiteral("New"), Theme::orange()});
    l1->addWidget(badged);
    // Selection and badge together; the rows above show each of them alone.
    auto* ready = new NavRow(QStringLiteral("key"), QStringLiteral("Show Private Key"), NavRow::Size::section, first);
    ready->setSelected(true);
    ready->setBadge(NavRow::Badge{QStringLiteral("Ready"), Theme::green()});
    l1->addWidget(ready);
    l1->addStretch(1);
    // Top alignment keeps a short column at its own height instead of stretching it to the tallest
    // one in the row.
    grid->addWidget(first, 0, Qt::AlignTop);

    // Column 2: inputs, rows, pill, QR code.
    auto* second = column(page, 10);
    second->setFixedWidth(Theme::ipx(320));
    auto* l2 = static_cast<QVBoxLayout*>(second->layout());
    l2->addWidget(new FieldLabel(QStringLiteral("Input: placeholder, filled"), second));
    l2->addWidget(new InputField(QStringLiteral("Account name"), false, second));
    auto* filled = new InputField(QStringLiteral("Account name"), false, second);
    filled->setText(QStringLiteral("Main account"));
    l2->addWidget(filled);
    l2->addWidget(new FieldLabel(QStringLiteral("Password: hidden, shown"), second));
    auto* hidden = new PasswordField(QStringLiteral("Password"), second);
    hidden->setText(QStringLiteral("correct horse"));
    l2->addWidget(hidden);
    auto* shown = new PasswordField(QStringLiteral("Password"), second);
    shown->setText(QStringLiteral("correct horse"));
    // The password is revealed by clicking the field's own toggle, so the picture shows the state
    // a user's click leads to.
    shown->toggle()->click();
    l2->addWidget(shown);
    l2->addWidget(new FieldLabel(QStringLiteral("Search"), second));
    l2->addWidget(new SearchField(QStringLiteral("Search tokens"), second));
    auto* details = new QHBoxLayout;
    details->addWidget(new DetailRow(QStringLiteral("Network fee"), QStringLiteral("~0.000021 ETH"), second));
    details->addWidget(new DetailRow(QStringLiteral("Status"), QStringLiteral("Confirmed"), second));
    l2->addLayout(details);
    l2->addWidget(caption(QStringLiteral("Address pill: long, empty"), second));
    l2->addWidget(new WalletAddressPill(QStringLiteral("0x52908400098527886E0F7030069857D2E4169EE7"), second));
    // The empty string stands for an account with no address, next to a full one of 42 characters.
    l2->addWidget(new WalletAddressPill(QString(), second));
    l2->addWidget(caption(QStringLiteral("QR code and icons"), second));
    auto* codes = new QHBoxLayout;
    codes->setSpacing(Theme::ipx(14));
    codes->addWidget(new QRCodeView(QStringLiteral("0x52908400098527886E0F7030069857D2E4169EE7"), 132, second));
    auto* icons = new QGridLayout;
    icons->setSpacing(Theme::ipx(8));
    const char* images[] = {"ethereum.svg", "binance.svg", "matic.svg", "avalanche.svg",
                            "optimism.svg", "arbitrum.png", "base.svg", "solana.png", "Ulvar_icon.png"};
    int i = 0;
    for (const char* name : images) {
        auto* icon = new RemoteIcon(32, second);
        icon->setSource(QString::fromLatin1(name));
        // Fills the grid three to a row: index 4 lands in row 1, column 1, and the ninth icon,
        // index 8, in row 2, column 2. The fallback icon below is fixed at row 3, column 0, so a
        // tenth image would land on the same cell; move the fallback if the list grows.
        icons->addWidget(icon, i / 3, i % 3);
        ++i;
    }
    auto* fallback = new RemoteIcon(32, second);
    // The letter tile is set before the source. The `.invalid` domain is reserved and does not
    // resolve, so no picture can arrive from there to take the tile's place.
    fallback->setFallback(RemoteIcon::letter(QStringLiteral("T"), 14, Theme::scaled(Theme::orange(), 0.18)));
    fallback->setSource(QStringLiteral("ftp://example.invalid/logo.png"));
    icons->addWidget(fallback, 3, 0);
    codes->addLayout(icons);
    codes->addStretch(1);
    l2->addLayout(codes);
    l2->addWidget(caption(QStringLiteral("QR code without libqrencode"), second));
    // A library name that is not meant to exist, so the QR view has to draw its state without the
    // encoder even where libqrencode is installed. Being static, the object outlives this call,
    // and a reference held by the view would stay valid as long as the page is shown.
    static const LazyLibrary missing("libkovra-missing-qrencode.so.4");
    l2->addWidget(new QRCodeView(QStringLiteral("0x52908400098527886E0F7030069857D2E4169EE7"), 132, missing, second));
    l2->addStretch(1);
    grid->addWidget(second, 0, Qt::AlignTop);

    // Column 3: surfaces, token rows, empty card, skeletons, placeholder.
    auto* third = column(page, 10);
    third->setFixedWidth(Theme::ipx(380));
    auto* l3 = static_cast<QVBoxLayout*>(third->layout());
    l3->addWidget(caption(QStringLiteral("Token rows"), third));
    // The three rows cover different sizes and gaps. The first is worth about 3,852.53 dollars
    // (1.2345678 × 3120.55). The second has no icon and is worth 0.008, the third has neither name
    // nor network and is worth 0.007, both under a cent. The empty callbacks make the rows do
    // nothing when chosen.
    l3->addWidget(new TokenRow(token("ETH", "Ether", "ETH", 1.2345678, 3120.55, "ethereum.svg"), [] {}, third));
    l3->addWidget(new TokenRow(token("USDT", "Tether USD", "BNB", 2, 0.004, nullptr), [] {}, third));
    l3->addWidget(new TokenRow(token("SOL", nullptr, nullptr, 0.00005, 140, "solana.png"), [] {}, third));
    auto* panel = new Panel(20, 14, third);
    panel->stack()->addWidget(makeLabel(QStringLiteral("Panel"), Theme::font(15, Theme::Weight::semibold), Theme::textPrimary(), panel));
    panel->stack()->addWidget(new DetailRow(QStringLiteral("Balance"), QStringLiteral("1,234.57 ULVAR"), panel));
    l3->addWidget(panel);
    l3->addWidget(new EmptyCard(QStringLiteral("clock"), QStringLiteral("No activity yet"),
                                QStringLiteral("Transfers you make will show up here."), third));
    l3->addWidget(new EmptyCard(std::nullopt, QStringLiteral("Nothing here"), std::nullopt, third));
    l3->addWidget(caption(QStringLiteral("Skeletons"), third));
    // Made without a parent; adding them to the layout gives them the column as parent.
    l3->addWidget(new Skeleton(18));
    l3->addWidget(new Skeleton(18, 180));
    l3->addStretch(1);
    grid->addWidget(third, 0, Qt::AlignTop);

    // Column 4: the card of the onboarding flows and a placeholder page.
    auto* fourth = column(page, 14);
    fourth->setFixedWidth(Theme::ipx(380));
    auto* l4 = static_cast<QVBoxLayout*>(fourth->layout());
    auto* card = new Card(fourth);
    card->stack()->addWidget(makeLabel(QStringLiteral("Unlock Kovra"), Theme::font(22, Theme::Weight::bold), Theme::textPrimary(), card));
    auto* note = makeLabel(QStringLiteral("Enter your password to unlock the wallet on this computer."), Theme::font(13),
                           Theme::textSecondary(), card);
    // Without wrapping, the label would ask for the width of its whole sentence, more than the
    // fixed-width card can give.
    note->setWordWrap(true);
    card->stack()->addWidget(note);
    card->stack()->addWidget(new PasswordField(QStringLiteral("Password"), card));
    card->stack()->addWidget(new Button(QStringLiteral("Unlock"), Button::Kind::primary, card));
    l4->addWidget(card);
    auto* pending = new Panel(0, 0, fourth);
    pending->setFixedHeight(Theme::ipx(140));
    // `%ZZ` is not a valid percent escape, as Z is not a hexadecimal digit, so the page is given a
    // path that cannot be decoded cleanly.
    pending->stack()->addWidget(new PendingPage(QStringLiteral("/wallet/tx/%ZZ"), QStringLiteral("3b"), pending));
    l4->addWidget(caption(QStringLiteral("Placeholder page"), fourth));
    l4->addWidget(pending);
    l4->addWidget(caption(QStringLiteral("Data rows and warning cards"), fourth));
    l4->addWidget(new DataRow(QStringLiteral("Output"), QStringLiteral("$12.50"), fourth));
    l4->addWidget(new DataRow(QStringLiteral("Est. Time"), QStringLiteral("~2min"), fourth));
    l4->addWidget(new WarningCard(std::nullopt, QStringLiteral("WUlvar swap limit exceeded. Try a smaller amount."),
                                  Theme::orange(), fourth));
    l4->addWidget(new WarningCard(QStringLiteral("Heads up"), QStringLiteral("A titled card in red."), Theme::red(), fourth));
    l4->addWidget(caption(QStringLiteral("Swap token icons"), fourth));
    auto* swapIcons = new QHBoxLayout;
    swapIcons->setSpacing(Theme::ipx(14));
    // These structs are filled by position, here and in the tokens below, so reordering their
    // members would move values into the wrong fields. The second network has an empty colour and
    // a made-up symbol, to go with a token that is just as unfamiliar.
    const SwapNetwork ethereum{1, "var(--chain-eth)", std::nullopt, "Ethereum", "", "ETH"};
    const SwapNetwork unknown{9, "", std::nullopt, "Nowhere", "", "QQQ"};
    swapIcons->addWidget(new SwapTokenIcon(SwapToken{18, true, std::nullopt, "Ether", "ETH", ""}, ethereum, 40, fourth));
    swapIcons->addWidget(new SwapTokenIcon(SwapToken{6, false, std::nullopt, "Tether USD", "USDT", "0xdac17f958d2ee523a2206206994597c13d831ec7"}, ethereum, 40, fourth));
    // From here on the tokens have neither an address nor an image. The last two differ in the
    // case of the symbol, in the network and in size, 40 against 32.
    swapIcons->addWidget(new SwapTokenIcon(SwapToken{18, false, std::nullopt, "Wrapped Ulvar", "WUlvar", ""}, ethereum, 36, fourth));
    swapIcons->addWidget(new SwapTokenIcon(SwapToken{18, false, std::nullopt, "Zed", "zed", ""}, unknown, 40, fourth));
    swapIcons->addWidget(new SwapTokenIcon(SwapToken{18, false, std::nullopt, "Zed", "ZED", ""}, ethereum, 32, fourth));
    swapIcons->addStretch(1);
    l4->addLayout(swapIcons);
    l4->addStretch(1);
    grid->addWidget(fourth, 0, Qt::AlignTop);

    // Column 5: the explorer's sparkline and pager.
    auto* fifth = explorerGalleryColumn(page);
    fifth->setFixedWidth(Theme::ipx(360));
    grid->addWidget(fifth, 0, Qt::AlignTop);

    // Below: the market's own kit, whose pages share one look apart from the rest.
    outer->addSpacing(Theme::ipx(16));
    outer->addWidget(caption(QStringLiteral("Market kit"), page));
    auto* market = marketGallerySection(page);
    market->setFixedWidth(Theme::ipx(1280));
    // The columns add up to 1740 and their four gaps to 112, so the row above is 1852 wide before
    // scaling, against 1280 here. Without the left alignment Qt would centre the narrower section
    // in that space.
    outer->addWidget(market, 0, Qt::AlignLeft);
    outer->addStretch(1);
    return page;
}

} // namespace kovra::shots
