/*
 * Stands in front of the portal's content and shows one of three pages in a stacked layout: the
 * content itself, a loading page, or a notice about access. The model decides which; its changed
 * signal leads to render(), which reads the model afresh and switches the page. The content and
 * loading pages live as long as the gate, while the notice is built when first needed and replaced
 * when what it shows changes. Button clicks go back to the model, apart from the email button,
 * which opens a mail link through mailOpener().
 */
#include "Views/Portal/PortalAccessGate.hpp"

#include <QDesktopServices>
#include <QHBoxLayout>
#include <QPainter>
#include <QStackedLayout>
#include <QUrl>

#include "Kit/Assets.hpp"
#include "Views/Portal/PortalGateModel.hpp"
#include "Kit/Button.hpp"
#include "Kit/Fields.hpp"
#include "Kit/PageKit.hpp"
#include "Kit/Paint.hpp"
#include "Kit/Symbols.hpp"
#include "Kit/Theme.hpp"
#include "Views/Portal/VantriWalletMenu.hpp"

namespace kovra {
namespace {

// The portal's logo, scaled to fit its square; the "photo" symbol when the image is missing.
class Logo : public QWidget {
public:
    explicit Logo(QWidget* parent) : QWidget(parent) { setFixedSize(Theme::ipx(84), Theme::ipx(84)); }

protected:
    void paintEvent(QPaintEvent*) override
    {
        QPainter painter(this);
        painter.setRenderHint(QPainter::SmoothPixmapTransform);
        // Asked for on every paint, so the fallback symbol gives way to the picture once the asset
        // can be loaded.
        QImage image = Assets::image(QStringLiteral("vantri-orbit-logo.png"));
        if (image.isNull()) {
            painter.drawPixmap(rect(), Symbols::pixmap(QStringLiteral("photo"), Theme::textSecondary(), width(), false,
                                                       devicePixelRatioF()));
            return;
        }
        // A 200 × 100 picture in an 84-pixel square is scaled to 84 × 42 and drawn 21 pixels from
        // the top, so it is centred and never distorted.
        QSizeF fitted = QSizeF(image.size()).scaled(QSizeF(size()), Qt::KeepAspectRatio);
        painter.drawImage(QRectF((width() - fitted.width()) / 2, (height() - fitted.height()) / 2, fitted.width(),
                                 fitted.height()),
                          image);
    }
};

// The orange tile with the notice's symbol.
class IconTile : public QWidget {
public:
    IconTile(QString symbol, QWidget* parent) : QWidget(parent), symbol_(std::move(symbol))
    {
        setFixedSize(Theme::ipx(72), Theme::ipx(72));
    }

protected:
    void paintEvent(QPaintEvent*) override
    {
        QPainter painter(this);
        painter.setRenderHint(QPainter::Antialiasing);
        QColor tint = Theme::orange();
        // The same orange as the symbol at 12 % opacity, so the background below shows through the
        // tile.
        tint.setAlphaF(0.12);
        painter.fillPath(Paint::rounded(QRectF(rect()), Theme::px(18)), tint);
        const double side = Theme::px(32);
        painter.drawPixmap(QPointF((width() - side) / 2, (height() - side) / 2),
                           Symbols::pixmap(symbol_, Theme::orange(), side, true, devicePixelRatioF()));
    }

private:
    QString symbol_;
};

} // namespace

// Returns a reference to one function shared by all gates, so assigning to it replaces how mail
// links are opened for the whole process. The default hands the link to the desktop, and strict
// parsing makes a malformed link an invalid URL instead of a corrected one.
std::function<bool(const QString&)>& PortalAccessGate::mailOpener()
{
    static std::function<bool(const QString&)> opener = [](const QString& link) {
        return QDesktopServices::openUrl(QUrl(link, QUrl::StrictMode));
    };
    return opener;
}

// The model is kept by reference and must outlive the gate. The content must not be null; the gate
// becomes its parent and so destroys it.
PortalAccessGate::PortalAccessGate(PortalGateModel& model, QWidget* content, QWidget* parent)
    : QWidget(parent), model_(model), pages_(new QStackedLayout(this)), content_(content)
{
    setObjectName(QStringLiteral("portalAccessGate"));
    pages_->setContentsMargins(0, 0, 0, 0);
    content_->setParent(this);
    pages_->addWidget(content_);

    loading_ = new QWidget(this);
    loading_->setObjectName(QStringLiteral("portalGateLoading"));
    auto* column = new QVBoxLayout(loading_);
    column->setSpacing(Theme::ipx(18));
    column->addStretch(1);
    column->addWidget(new Logo(loading_), 0, Qt::AlignHCenter);
    auto* title = new QWidget(loading_);
    auto* row = new QHBoxLayout(title);
    row->setContentsMargins(0, 0, 0, 0);
    row->setSpacing(0);
    row->addWidget(makeLabel(QStringLiteral("Loading Vantri Portfolio"), Theme::font(24, Theme::Weight::bold),
                             Theme::textPrimary(), title));
    // A fixed width, so the title does not move as the dots change.
    dots_ = makeLabel(QString(), Theme::font(24, Theme::Weight::bold), Theme::textPrimary(), title);
    dots_->setFixedWidth(Theme::ipx(24));
    dots_->setAlignment(Qt::AlignLeft | Qt::AlignVCenter);
    row->addWidget(dots_);
    column->addWidget(title, 0, Qt::AlignHCenter);
    column->addStretch(1);
    pages_->addWidget(loading_);

    // Connected after the loading page exists, because render() uses dots_ and loading_ without
    // checking them. The direct call then picks the first page, since no signal announces the
    // state the model already has.
    connect(&model_, &PortalGateModel::changed, this, &PortalAccessGate::render);
    render();
}

// Brings the visible page in line with the model. It can be called at any time and any number of
// times: an unchanged state leaves the existing widgets in place.
void PortalAccessGate::render()
{
    switch (model_.shown()) {
    case PortalGateModel::Shown::content: pages_->setCurrentWidget(content_); break;
    case PortalGateModel::Shown::loading:
        // A count of 3 gives "...", and 0 gives an empty label.
        dots_->setText(QString(model_.dots(), QLatin1Char('.')));
        pages_->setCurrentWidget(loading_);
        break;
    case PortalGateModel::Shown::notice: {
        const int status = static_cast<int>(model_.status());
        // The notice is rebuilt only when its status, wallet or body differs from what it was
        // built with. Keeping it otherwise preserves a selected address and the scroll position.
        // Anything else added to the notice that can change on its own must join this comparison,
        // or the page will show the old value.
        if (!notice_ || status != noticeStatus_ || model_.walletAddress() != noticeWallet_ || model_.body() != noticeBody_) {
            if (notice_) {
                pages_->removeWidget(notice_);
                // Deleted later, not at once: a click on this page's own button may be what led
                // here, and destroying the button while its signal is still being delivered would
                // crash.
                notice_->deleteLater();
            }
            noticeStatus_ = status;
            noticeWallet_ = model_.walletAddress();
            noticeBody_ = model_.body();
            notice_ = buildNotice();
            pages_->addWidget(notice_);
        }
        pages_->setCurrentWidget(notice_);
        break;
    }
    }
}

// Builds the whole notice page from the model's present values and returns it without adding it to
// the stack, which render() does. The labels aren't updated afterwards; a change means a new page.
QWidget* PortalAccessGate::buildNotice()
{
    // Splits the notices in two: denied gets the shield and an email button, and any other status
    // the envelope and a retry button.
    const bool denied = model_.status() == PortalGateModel::Status::denied;
    auto* page = new ContentPage(760, true, this);
    page->setObjectName(QStringLiteral("portalGateNotice"));
    QWidget* column = page->column();
    QVBoxLayout* stack = page->content();
    stack->setSpacing(Theme::ipx(16));

    auto* top = new QWidget(column);
    auto* topRow = new QHBoxLayout(top);
    topRow->setContentsMargins(0, 0, 0, 0);
    auto* back = new ArrowBackButton(top);
    back->setObjectName(QStringLiteral("portalGateBack"));
    connect(back, &QAbstractButton::clicked, this, [this] { model_.back(); });
    topRow->addWidget(back);
    topRow->addStretch(1);
    // Without a wallet address the menu is left out here, and the "Connected wallet" lines further
    // down as well.
    if (!model_.walletAddress().isEmpty()) {
        auto* menu = new VantriWalletMenu(model_.host(), model_.walletAddress(), TimerSource::main(), top);
        menu->setObjectName(QStringLiteral("portalGateWallet"));
        topRow->addWidget(menu);
    }
    stack->addWidget(top);

    auto* card = new GlassFrame(20, true, 28, 0, column);
    auto* cardRow = new QWidget(card);
    auto* row = new QHBoxLayout(cardRow);
    row->setContentsMargins(0, 0, 0, 0);
    row->setSpacing(Theme::ipx(24));
    row->addWidget(new IconTile(denied ? QStringLiteral("exclamationmark.shield") : QStringLiteral("envelope"), cardRow), 0,
                   Qt::AlignTop);
    auto* texts = new QWidget(cardRow);
    auto* lines = new QVBoxLayout(texts);
    lines->setContentsMargins(0, 0, 0, 0);
    lines->setSpacing(Theme::ipx(10));
    lines->addWidget(makeLabel(PortalGateModel::productName, Theme::font(12, Theme::Weight::semibold), Theme::orange(), texts));
    auto* title = makeLabel(model_.title(), Theme::font(28, Theme::Weight::bold), Theme::textPrimary(), texts);
    title->setObjectName(QStringLiteral("portalGateTitle"));
    lines->addWidget(title);
    auto* body = makeLabel(model_.body(), Theme::font(14), Theme::textSecondary(), texts);
    body->setObjectName(QStringLiteral("portalGateBody"));
    body->setWordWrap(true);
    lines->addWidget(body);
    if (!model_.walletAddress().isEmpty()) {
        auto* wallet = new QWidget(texts);
        auto* walletLines = new QVBoxLayout(wallet);
        walletLines->setContentsMargins(0, 0, 0, 0);
        walletLines->setSpacing(Theme::ipx(2));
        walletLines->addWidget(makeLabel(QStringLiteral("Connected wallet"), Theme::font(12), Theme::textSecondary(), wallet));
        auto* address = makeLabel(model_.walletAddress(), Theme::monoFont(13, Theme::Weight::semibold), Theme::textPrimary(), wallet);
        address->setObjectName(QStringLiteral("portalGateAddress"));
        // Lets the reader select the address with the mouse and copy it.
        address->setTextInteractionFlags(Qt::TextSelectableByMouse);
        walletLines->addWidget(address);
        lines->addWidget(wallet);
    }
    Button* action = nullptr;
    if (denied) {
        action = new Button(QStringLiteral("Email ") + model_.operatorEmail(), Button::Kind::primary, texts);
        // Captured by value, so the click opens the link this notice was built with, even if the
        // model has moved on.
        const QString link = model_.mailtoLink();
        // An empty link leaves the button visible but disabled, so the operator's address can
        // still be read on it.
        action->setEnabled(!link.isEmpty());
        connect(action, &QAbstractButton::clicked, this, [link] {
            // Anything but a mailto link is ignored, so this button can't open a web page or a
            // file. The opener is looked up at the click, so one assigned after the page was built
            // still applies.
            if (link.startsWith(QStringLiteral("mailto:"))) mailOpener()(link);
        });
    } else {
        action = new Button(QStringLiteral("Retry access check"), Button::Kind::secondary, texts);
        connect(action, &QAbstractButton::clicked, this, [this] { model_.retry(); });
    }
    action->setObjectName(QStringLiteral("portalGateAction"));
    action->setMaximumWidth(Theme::ipx(260));
    lines->addSpacing(Theme::ipx(4));
    // Left alignment keeps the button at its own width instead of stretching it across the column.
    lines->addWidget(action, 0, Qt::AlignLeft);
    row->addWidget(texts, 1);
    card->stack()->addWidget(cardRow);
    stack->addWidget(card);
    stack->addWidget(buildWalletCard(column));
    // Takes up the spare height, so the cards stay at the top of a tall window.
    stack->addStretch(1);
    return page;
}

// Builds the card with the wallet shortcuts, which is part of the notice whatever the status, so
// the wallet and the receive page stay within reach while the portal is closed. The card is
// parented to the column and goes with the notice page.
QWidget* PortalAccessGate::buildWalletCard(QWidget* column)
{
    auto* card = new GlassFrame(20, false, 24, 10, column);
    card->setObjectName(QStringLiteral("portalGateWalletCard"));
    card->stack()->addWidget(makeLabel(PortalGateModel::walletTitle, Theme::font(18, Theme::Weight::bold), Theme::textPrimary(), card));
    auto* text = makeLabel(PortalGateModel::walletText, Theme::font(14), Theme::textSecondary(), card);
    text->setWordWrap(true);
    card->stack()->addWidget(text);
    // Made without a parent; addLayout() below hands it to the card's stack. The buttons already
    // have the card as their parent.
    auto* actions = new QHBoxLayout;
    actions->setSpacing(Theme::ipx(12));
    auto* wallet = new Button(QStringLiteral("Open Wallet"), Button::Kind::primary, card);
    wallet->setObjectName(QStringLiteral("portalGateOpenWallet"));
    auto* receive = new Button(QStringLiteral("Receive"), Button::Kind::secondary, card);
    receive->setObjectName(QStringLiteral("portalGateReceive"));
    for (Button* button : {wallet, receive}) {
        button->setMaximumWidth(Theme::ipx(200));
        actions->addWidget(button);
    }
    // Absorbs the remaining width, so both buttons sit together on the left.
    actions->addStretch(1);
    card->stack()->addSpacing(Theme::ipx(4));
    card->stack()->addLayout(actions);
    connect(wallet, &QAbstractButton::clicked, this, [this] { model_.openWallet(); });
    connect(receive, &QAbstractButton::clicked, this, [this] { model_.openReceive(); });
    return card;
}

} // namespace kovra
