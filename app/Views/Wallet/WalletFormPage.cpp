/*
 * Lays out a titled wallet form page inside the given view and returns its heading and empty form
 * panel for the caller to fill.
 */
#include "Views/Wallet/WalletFormPage.hpp"

#include <QVBoxLayout>

#include "Kit/PageKit.hpp"

namespace kovra::WalletFormPage {

Parts build(QWidget* view, const QString& title)
{
    auto* page = ContentPage::fill(view, 560);
    PageTitle* heading = page->addTitle(QStringLiteral("Wallet"), title);
    auto* form = new Panel(20, 14, page->column());
    page->content()->addWidget(form);
    page->content()->addStretch(1);
    return {heading, form};
}

} // namespace kovra::WalletFormPage
