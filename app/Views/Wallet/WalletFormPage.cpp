#include "Views/Wallet/WalletFormPage.hpp"

#include <QVBoxLayout>

#include "Kit/PageKit.hpp"

namespace kovra::WalletFormPage {

Parts build(QWidget* view, const QString& title)
{
    auto* outer = new QVBoxLayout(view);
    outer->setContentsMargins(0, 0, 0, 0);
    auto* page = new ContentPage(560, true, view);
    outer->addWidget(page);
    auto* heading = new PageTitle(QStringLiteral("Wallet"), title, page->column());
    heading->addBackButton();
    page->content()->addWidget(heading);
    auto* form = new Panel(20, 14, page->column());
    page->content()->addWidget(form);
    page->content()->addStretch(1);
    return {heading, form};
}

} // namespace kovra::WalletFormPage
