#include "Views/Wallet/CreateAccountModel.hpp"

#include "Accounts/AccountStore.hpp"
#include "Views/Wallet/WalletHost.hpp"
#include "Encoding/Blanks.hpp"
#include "Encoding/Graphemes.hpp"
#include "Views/Wallet/AccountForm.hpp"

namespace kovra {

CreateAccountModel::CreateAccountModel(WalletHost& app, QThreadPool* pool, QObject* parent)
    : QObject(parent), app_(app), pool_(pool)
{
}

void CreateAccountModel::setName(const QString& name)
{
    if (name == name_) return;
    name_ = name;
    emit changed();
}

bool CreateAccountModel::canSubmit() const
{
    return !loading_ && !Blanks::trim(name_.toStdString()).empty();
}

QString CreateAccountModel::buttonTitle() const
{
    return loading_ ? QStringLiteral("Creating Account...") : QStringLiteral("Create Account");
}

void CreateAccountModel::submit()
{
    if (loading_) return;
    const std::string name(Graphemes::trimWhitespace(name_.toStdString()));
    if (name.empty()) {
        app_.raiseAlert(QStringLiteral("Error"), QStringLiteral("Account name cannot be empty."));
        return;
    }
    loading_ = true;
    emit changed();
    AccountForm::Submission submission;
    submission.add = [name](const AccountStore& store) { store.createAccount(AccountTypes::EVM, name); };
    submission.type = std::string(AccountTypes::EVM);
    submission.name = name;
    submission.reportActivation = true;
    submission.failure = QStringLiteral("Failed to create account.");
    AccountForm::submit(app_, this, std::move(submission), [this](bool) {
        loading_ = false;
        emit changed();
    }, pool_);
}

void CreateAccountModel::back()
{
    AccountForm::open(app_, QStringLiteral("/wallet/accounts"));
}

} // namespace kovra
