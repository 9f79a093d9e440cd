/*
 * Holds the form's type, name and busy flag and turns them into one AccountForm submission. A
 * change that takes effect emits changed(), the cue to read the getters again. submit() raises the
 * busy flag before handing the work over, and the callback lowers it whether or not the account
 * was added. In between, another submit or a change of type is ignored, while the name can still
 * be edited because the submission has its own copy.
 */
#include "Views/Wallet/CreateAccountModel.hpp"

#include <iterator>

#include "Session/AccountsPort.hpp"
#include "Views/Wallet/WalletHost.hpp"
#include "Encoding/Blanks.hpp"
#include "Encoding/Graphemes.hpp"
#include "Views/Wallet/AccountForm.hpp"

namespace kovra {
namespace {

struct TypeChoice {
    std::string_view type;
    const char* title;
};
// typeIndex_ is a position in this table, so the order here is the picker's order and the first
// entry is the default.
constexpr TypeChoice kTypes[] = {
    {AccountTypes::EVM, "EVM"},
    {AccountTypes::Ulvar, "Ulvar"},
    {AccountTypes::nonEVM, "Solana"},
};

} // namespace

QStringList CreateAccountModel::typeTitles()
{
    QStringList titles;
    for (const TypeChoice& choice : kTypes) titles.append(QString::fromLatin1(choice.title));
    return titles;
}

std::string_view CreateAccountModel::type() const
{
    return kTypes[typeIndex_].type;
}

void CreateAccountModel::setTypeIndex(int index)
{
    // This range check is what lets type() index the table without one; a picker's -1 for "nothing
    // chosen" is dropped here.
    if (loading_ || index == typeIndex_ || index < 0 || index >= static_cast<int>(std::size(kTypes))) return;
    typeIndex_ = index;
    emit changed();
}

CreateAccountModel::CreateAccountModel(WalletHost& host, QThreadPool* pool, QObject* parent)
    : QObject(parent), host_(host), pool_(pool)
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
    // Checked again because submit() does not ask canSubmit() and trims with a different function.
    // Returning before the busy flag is raised leaves nothing to undo.
    if (name.empty()) {
        host_.raiseAlert(QStringLiteral("Error"), QStringLiteral("Account name cannot be empty."));
        return;
    }
    loading_ = true;
    emit changed();
    AccountForm::Submission submission;
    const std::string type(this->type());
    // Captures copies, not `this`: the call runs on the pool, where the model may already be gone.
    submission.add = [type, name](AccountsPort& accounts) { accounts.createAccount(type, name); };
    submission.type = type;
    submission.name = name;
    // Only EVM wallets are reported, as for an imported key.
    submission.reportActivation = type == AccountTypes::EVM;
    submission.failure = QStringLiteral("Failed to create account.");
    // Passing `this` as the page ties the callback to the model's life, so it may capture `this`.
    AccountForm::submit(host_, this, std::move(submission), [this](bool) {
        loading_ = false;
        emit changed();
    }, pool_);
}

void CreateAccountModel::back()
{
    AccountForm::open(host_, QStringLiteral("/wallet/accounts"));
}

} // namespace kovra
