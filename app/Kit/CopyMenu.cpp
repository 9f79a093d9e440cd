/*
 * Builds the copy and explorer menu for a value and hangs it on widgets. attach stores the value
 * and link in a handler; each request then runs build, whose actions call copyText or open the
 * link. Both the offer of the explorer item and the link it opens pass through webURL, so a link
 * that fails its checks is not offered.
 */
#include "Kit/CopyMenu.hpp"

#include <QClipboard>
#include <QDesktopServices>
#include <QGuiApplication>
#include <QMenu>
#include <QUrl>
#include <QWidget>

#include "Kit/Fields.hpp"
#include "Kit/Theme.hpp"
#include "Wallet/WalletTexts.hpp"

namespace kovra::CopyMenu {

namespace {

// Returns an empty, invalid URL unless the text passes isWebLink, parses strictly, names a host
// and uses http or https.
QUrl webURL(const QString& text)
{
    if (!WalletTokens::isWebLink(text.toStdString())) return {};
    QUrl url(text, QUrl::StrictMode);
    if (!url.isValid() || url.host().isEmpty()) return {};
    auto scheme = url.scheme();
    if (scheme != QLatin1String("http") && scheme != QLatin1String("https")) return {};
    return url;
}

} // namespace

QString copyTitle(Kind kind)
{
    switch (kind) {
    case Kind::address: return QStringLiteral("Copy Address");
    case Kind::token: return QStringLiteral("Copy Contract");
    case Kind::hash: return QStringLiteral("Copy Hash");
    }
    return {};
}

bool offersExplorer(Kind kind, const QString& explorerURL)
{
    return kind != Kind::token && !explorerURL.isEmpty() && webURL(explorerURL).isValid();
}

void copyText(const QString& value)
{
    auto* clipboard = QGuiApplication::clipboard();
    clipboard->clear();
    clipboard->setText(value);
}

DetailRow* detailRow(const QString& label, const QString& shown, Kind kind, const QString& value, const QString& explorerURL,
                     QWidget* parent)
{
    auto* row = new DetailRow(label, shown, parent);
    attach(row, kind, value, explorerURL);
    // The value label gets its own handler, since a click on it reaches the label before the row.
    attach(row->valueLabel(), kind, value, explorerURL);
    // Replaces the proportional font that DetailRow set in its constructor.
    row->valueLabel()->setFont(Theme::monoFont(14, Theme::Weight::semibold));
    return row;
}

QMenu* build(Kind kind, const QString& value, const QString& explorerURL, QWidget* parent)
{
    auto* menu = new QMenu(parent);
    // The actions hold copies of the value and link, so they do not depend on the caller's
    // strings.
    menu->addAction(copyTitle(kind), [value] { copyText(value); });
    if (offersExplorer(kind, explorerURL)) {
        auto url = webURL(explorerURL);
        menu->addAction(QStringLiteral("View in Explorer"), [url] { QDesktopServices::openUrl(url); });
    }
    return menu;
}

void attach(QWidget* widget, Kind kind, const QString& value, const QString& explorerURL)
{
    widget->setContextMenuPolicy(Qt::CustomContextMenu);
    // Every call adds another connection, so attach a widget once, or one click opens several
    // menus.
    QObject::connect(widget, &QWidget::customContextMenuRequested, widget,
                     [widget, kind, value, explorerURL](const QPoint& at) {
                         auto* menu = build(kind, value, explorerURL, widget);
                         // popup returns at once, so the menu deletes itself on closing; otherwise
                         // one would pile up under the widget for each click.
                         menu->setAttribute(Qt::WA_DeleteOnClose);
                         menu->popup(widget->mapToGlobal(at));
                     });
}

} // namespace kovra::CopyMenu
