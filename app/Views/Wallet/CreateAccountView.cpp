/*
 * Lays out the form for a new account and keeps it in step with the model. User input travels from
 * the widgets' signals to the model's slots, and the model answers with changed(), which runs
 * render(). The type index goes both ways, while the name goes from the field to the model and is
 * not written back.
 */
#include "Views/Wallet/CreateAccountView.hpp"

#include <QVBoxLayout>

#include "Kit/Button.hpp"
#include "Kit/Fields.hpp"
#include "Kit/PageKit.hpp"
#include "Kit/SegmentedPicker.hpp"
#include "Views/Wallet/WalletFormPage.hpp"
#include "Views/Wallet/CreateAccountModel.hpp"

namespace kovra {

CreateAccountView::CreateAccountView(CreateAccountModel* model, QWidget* parent) : QWidget(parent), model_(model)
{
    // Parenting makes Qt delete the model together with this widget.
    model_->setParent(this);
    const auto page = WalletFormPage::build(this, QStringLiteral("Create New Account"));
    QVBoxLayout* form = page.form->stack();
    form->addWidget(new FieldLabel(QStringLiteral("Account Type"), page.form));
    type_ = new SegmentedPicker(CreateAccountModel::typeTitles(), page.form);
    form->addWidget(type_);
    form->addWidget(new FieldLabel(QStringLiteral("Account Name"), page.form));
    name_ = new InputField(QStringLiteral("Enter account name"), false, page.form);
    form->addWidget(name_);
    submit_ = new Button(QString(), Button::Kind::primary, page.form);
    form->addWidget(submit_);

    connect(page.title, &PageTitle::back, model_, &CreateAccountModel::back);
    connect(type_, &SegmentedPicker::currentChanged, model_, &CreateAccountModel::setTypeIndex);
    connect(name_, &InputField::textChanged, model_, &CreateAccountModel::setName);
    connect(submit_, &QAbstractButton::clicked, model_, &CreateAccountModel::submit);
    connect(model_, &CreateAccountModel::changed, this, &CreateAccountView::render);
    // The button was made without a title, so the model's starting state is drawn here rather than
    // at the first changed().
    render();
}

void CreateAccountView::render()
{
    submit_->setText(model_->buttonTitle());
    submit_->setEnabled(model_->canSubmit());
    type_->setCurrent(model_->typeIndex());
    // Locked while loading, as the name field is.
    type_->setEnabled(!model_->isLoading());
    name_->setEnabled(!model_->isLoading());
}

} // namespace kovra
