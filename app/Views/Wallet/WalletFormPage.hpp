#pragma once
// The frame the create-account, import-key and import-token pages share: a 560-point page column
// with the "Wallet" eyebrow over the title and a back arrow, and the panel that holds the form.
#include <QString>

class QWidget;

namespace kovra {

class Panel;
class PageTitle;

namespace WalletFormPage {

struct Parts {
    PageTitle* title;
    Panel* form; // padding 20, spacing 14
};

// Builds the page into `view` (which must have no layout yet).
Parts build(QWidget* view, const QString& title);

} // namespace WalletFormPage
} // namespace kovra
