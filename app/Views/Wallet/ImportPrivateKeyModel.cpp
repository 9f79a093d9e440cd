/*
 * Checks a typed name and private key, decides the account type from the key's shape, and hands
 * the import to AccountForm. The setters and submit() end in changed(), from which the page
 * redraws itself. While loading_ is set a second submit() does nothing; the callback clears it
 * whether or not the account was added.
 */
#include "Views/Wallet/ImportPrivateKeyModel.hpp"

#include <memory>

#include "Session/AccountsPort.hpp"
#include "Views/Wallet/WalletHost.hpp"
#include "Encoding/Blanks.hpp"
#include "Encoding/Graphemes.hpp"
#include "Kit/SecretText.hpp"
#include "Views/Wallet/AccountForm.hpp"

namespace kovra {
namespace {

bool isHexDigit(char c)
{
    return (c >= '0' && c <= '9') || (c >= 'a' && c <= 'f') || (c >= 'A' && c <= 'F');
}

bool isBase58(char c)
{
    return (c >= '1' && c <= '9') || (c >= 'A' && c <= 'H') || (c >= 'J' && c <= 'N') || (c >= 'P' && c <= 'Z') ||
           (c >= 'a' && c <= 'k') || (c >= 'm' && c <= 'z');
}

// Empty text passes, so keyType() tests the length first.
template <typename Predicate>
bool all(std::string_view text, Predicate predicate)
{
    for (char c : text)
        if (!predicate(c)) return false;
    return true;
}

} // namespace

ImportPrivateKeyModel::ImportPrivateKeyModel(WalletHost& host, QThreadPool* pool, QObject* parent)
    : QObject(parent), host_(host), pool_(pool)
{
}

std::string_view ImportPrivateKeyModel::keyType(std::string_view key)
{
    // Hex first: a hex key without "0x" and without the digit 0 is also Base58 text.
    std::string_view digits = key.starts_with("0x") ? key.substr(2) : key;
    // For example, "0x" and 64 hex digits make 66 characters; 64 remain after the prefix, so the
    // key is EVM.
    if (digits.size() == 64 && all(digits, isHexDigit)) return AccountTypes::EVM;
    if (key.size() >= 43 && key.size() <= 88 && all(key, isBase58)) return AccountTypes::nonEVM;
    return AccountTypes::EVM;
}

void ImportPrivateKeyModel::setName(const QString& name)
{
    if (name == name_) return;
    name_ = name;
    emit changed();
}

void ImportPrivateKeyModel::setKey(const QString& text)
{
    key_ = SecretText::toSecret(text);
    emit changed();
}

bool ImportPrivateKeyModel::canSubmit() const
{
    return !loading_ && !Blanks::trim(name_.toStdString()).empty() && !Blanks::trim(key_.reveal()).empty();
}

QString ImportPrivateKeyModel::buttonTitle() const
{
    return loading_ ? QStringLiteral("Importing...") : QStringLiteral("Import Wallet");
}

void ImportPrivateKeyModel::submit()
{
    if (loading_) return;
    const std::string name(Graphemes::trimWhitespace(name_.toStdString()));
    // Shared, so that copies of the closure below refer to one secret instead of each duplicating
    // it.
    auto key = std::make_shared<SecretString>(Graphemes::trimWhitespace(key_.reveal()));
    // canSubmit() trims by another function, so emptiness is tested again on the very values to be
    // stored.
    if (name.empty() || key->empty()) {
        host_.raiseAlert(QStringLiteral("Error"), QStringLiteral("Account name and private key are required."));
        return;
    }
    // The view refers to an AccountTypes constant, not to the key's characters, so the closure may
    // keep it.
    const std::string_view type = keyType(key->reveal());
    loading_ = true;
    emit changed();
    AccountForm::Submission submission;
    submission.add = [key, type, name](AccountsPort& accounts) { accounts.importPrivateKey(type, *key, name); };
    submission.type = std::string(type);
    submission.name = name;
    submission.reportActivation = type == AccountTypes::EVM; // a Solana account has no portal to tell
    submission.failure = QStringLiteral("Failed to import private key.");
    AccountForm::submit(host_, this, std::move(submission), [this](bool added) {
        // Both fields are settled before changed(), so a single redraw unlocks the form and sees
        // the key gone.
        loading_ = false;
        // Imported: the page's copy goes too. After a failure it stays, so the user can correct it.
        if (added) key_ = SecretString();
        emit changed();
    }, pool_);
}

void ImportPrivateKeyModel::back()
{
    AccountForm::open(host_, QStringLiteral("/wallet/accounts"));
}

} // namespace kovra
