/*
 * Lays out the name and private key fields and passes each edit to the model, which holds the
 * state that decides what is enabled. The model's changed() runs render(), which copies the title
 * and the enabled states back to the widgets. The key's text is not copied back; the field is just
 * emptied when the model no longer has a key.
 */
#include "Views/Wallet/ImportPrivateKeyView.hpp"

#include <QVBoxLayout>

#include "Kit/Button.hpp"
#include "Kit/Fields.hpp"
#include "Kit/PageKit.hpp"
#include "Views/Wallet/WalletFormPage.hpp"
#include "Views/Wallet/ImportPrivateKeyModel.hpp"

namespace kovra {

ImportPrivateKeyView::ImportPrivateKeyView(ImportPrivateKeyModel* model, QWidget* parent) : QWidget(parent), model_(model)
{
    model_->setParent(this);
    const auto page = WalletFormPage::build(this, QStringLiteral("Import Private Key"));
    QVBoxLayout* form = page.form->stack();
    form->addWidget(new FieldLabel(QStringLiteral("Account Name"), page.form));
    name_ = new InputField(QStringLiteral("Enter account name"), false, page.form);
    form->addWidget(name_);
    form->addWidget(new FieldLabel(QStringLiteral("Private Key"), page.form));
    // The second argument is what sets this field apart from the name field: true masks the text.
    key_ = new InputField(QStringLiteral("Enter private key"), true, page.form);
    key_->setObjectName(QStringLiteral("privateKey"));
    // A masked field offers no copy; it also keeps the key out of input-method helpers.
    key_->edit()->setAttribute(Qt::WA_InputMethodEnabled, false);
    key_->edit()->setContextMenuPolicy(Qt::NoContextMenu);
    form->addWidget(key_);
    submit_ = new Button(QString(), Button::Kind::primary, page.form);
    form->addWidget(submit_);

    connect(page.title, &PageTitle::back, model_, &ImportPrivateKeyModel::back);
    connect(name_, &InputField::textChanged, model_, &ImportPrivateKeyModel::setName);
    connect(key_, &InputField::textChanged, model_, &ImportPrivateKeyModel::setKey);
    connect(submit_, &QAbstractButton::clicked, model_, &ImportPrivateKeyModel::submit);
    connect(model_, &ImportPrivateKeyModel::changed, this, &ImportPrivateKeyView::render);
    render();
}

// Typing reaches setKey() before the redraw it causes, so a key being entered is not cleared here.
// If clearing the field calls setKey() again with empty text, the nested render() finds the field
// empty and the loop ends.
void ImportPrivateKeyView::render()
{
    submit_->setText(model_->buttonTitle());
    submit_->setEnabled(model_->canSubmit());
    name_->setEnabled(!model_->isLoading());
    key_->setEnabled(!model_->isLoading());
    // The model let go of an imported key: so does the field.
    if (!model_->hasKey() && !key_->text().isEmpty()) key_->edit()->clear();
}

} // namespace kovra
