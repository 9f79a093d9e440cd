/*
 * Holds the state behind the DAdi page and reports each change through changed(). Two background
 * tasks feed it: one loads the wallet's eligibility, the other serves both stages of the
 * verification. verify() looks for a usable EVM key and then opens the confirmation; only
 * confirmVerify(), which needs that confirmation open, signs and sends. A change of account clears
 * everything and loads again, and leaving the unlocked state withdraws an open confirmation.
 */
#include "Views/Settings/DAdiRewardsModel.hpp"

#include "Backend/RewardsClient.hpp"
#include "Backend/RewardsRules.hpp"
#include "Base/UserSentence.hpp"
#include "Keys/Accounts.hpp"
#include "Signing/AccountSigner.hpp"
#include "Views/Settings/SettingsHost.hpp"

namespace kovra {

DAdiRewardsModel::DAdiRewardsModel(SettingsHost& host, QObject* parent)
    : QObject(parent), host_(host), loadTask_(this), verifyTask_(this)
{
    // The reset has to come first: with no account, load() returns early and leaves eligible_ as
    // it finds it, so the old answer would stay. reset() emits nothing itself; load() emits on
    // both of its paths.
    connect(&host_, &SettingsHost::publicKeyChanged, this, [this] {
        reset();
        load();
    });
    // An open confirmation does not outlive the unlocked session. After unlocking, the user has to
    // start again from verify().
    connect(&host_, &SettingsHost::stateChanged, this, [this] {
        if (host_.state() == AuthSession::State::unlocked || !confirming_) return;
        confirming_ = false;
        emit changed();
    });
}

// Leaves loading_ alone and sends no signal, so a call to load() must follow. The verification is
// cancelled before its flag is cleared, which lets the new account start one at once.
void DAdiRewardsModel::reset()
{
    verifyTask_.cancel();
    verifying_ = false;
    confirming_ = false;
    // Nothing of the previous account stays on screen, whatever comes next.
    eligible_.reset();
    verified_ = false;
    failed_ = false;
}

// Loading wins over an answer still held, so a reload shows as loading. Afterwards an empty
// eligible_ means unavailable, while a held false is a known "not eligible": the optional keeps
// the two apart.
DAdiRewardsModel::Phase DAdiRewardsModel::phase() const
{
    if (loading_) return Phase::loading;
    return eligible_ ? Phase::known : Phase::unavailable;
}

QString DAdiRewardsModel::shortAddress() const
{
    return QString::fromStdString(DAdiRewards::shortAddress(host_.publicKey().value_or("")));
}

QString DAdiRewardsModel::signingAddress() const { return QString::fromStdString(host_.publicKey().value_or("")); }

// Built from the same constant that confirmVerify() hands to the signer, so the text the user
// reads is the text that gets signed.
QString DAdiRewardsModel::sentence() { return QString::fromUtf8(RewardsClient::dadiVerifyMessage.data(), RewardsClient::dadiVerifyMessage.size()); }

QString DAdiRewardsModel::verifyTitle() const
{
    return verifying_ ? QStringLiteral("Verifying...") : QStringLiteral("Verify Wallet");
}

// Without an account a running load is cancelled and loading_ is cleared by hand. Otherwise
// failed_ is lowered at the start and raised again only by the failure callback, which also drops
// the earlier answer so that phase() gives unavailable.
void DAdiRewardsModel::load()
{
    const std::optional<std::string>& key = host_.publicKey();
    if (!key || key->empty()) {
        loadTask_.cancel();
        loading_ = false;
        emit changed();
        return;
    }
    loading_ = true;
    failed_ = false;
    emit changed();
    // The work captures the client and its own copy of the address, not this object or the host;
    // members are touched only in the callbacks.
    auto client = host_.rewards();
    loadTask_.run(
        QString::fromStdString(*key), [client, address = *key] { return client->dadiEligibility(address); },
        [this](Json answer) {
            const DAdiRewards::Eligibility found = DAdiRewards::eligibility(answer);
            eligible_ = found.eligible;
            verified_ = found.verified;
            loading_ = false;
            emit changed();
        },
        [this](std::exception_ptr) {
            eligible_.reset();
            failed_ = true;
            loading_ = false;
            emit changed();
        });
}

// First stage of the verification, which signs nothing. A repeated call while the key is being
// looked up or the confirmation is open does nothing.
void DAdiRewardsModel::verify()
{
    const std::optional<std::string>& key = host_.publicKey();
    if (!key || key->empty() || verifying_ || confirming_) return;
    // The play service checks an Ethereum personal-message signature: only a secp256k1 account of
    // this wallet can give one for its own address.
    if (!Accounts::isEVMAddress(*key)) {
        host_.raiseAlert(QStringLiteral("EVM Account Needed"),
                         QStringLiteral("DAdi verification needs an EVM account. Switch to an EVM account and try again."));
        return;
    }
    auto signer = host_.signer();
    auto missing = [this] {
        host_.raiseAlert(QStringLiteral("Private Key Missing"), QStringLiteral("Private key not found for the active account."));
    };
    // No flag has been set yet, so this early return leaves no state to undo.
    if (!signer) return missing();
    // Whether the wallet holds a key that gives this address is read off the main thread (the
    // stored record is read and the key's address derived); the sentence shows only then.
    verifying_ = true;
    emit changed();
    verifyTask_.run(
        QString::fromStdString(*key), [signer, address = *key] { return signer->holds(address); },
        [this, missing](bool held) {
            verifying_ = false;
            if (held) confirming_ = true;
            else missing();
            emit changed();
        });
}

void DAdiRewardsModel::cancelVerify()
{
    if (!confirming_) return;
    confirming_ = false;
    emit changed();
}

// Second stage. The account and signer are fetched and checked again because either may have
// changed since verify(). confirming_ falls before the work starts, so a second press stops at the
// guard instead of signing twice.
void DAdiRewardsModel::confirmVerify()
{
    const std::optional<std::string>& key = host_.publicKey();
    auto signer = host_.signer();
    if (!confirming_ || verifying_ || !key || key->empty() || !signer) return;
    confirming_ = false;
    verifying_ = true;
    emit changed();
    auto client = host_.rewards();
    verifyTask_.run(
        QString::fromStdString(*key),
        [client, signer, address = *key] {
            // The session lends the key of the account with exactly this address and wipes it once signed.
            const std::string signature = signer->signMessage(address, RewardsClient::dadiVerifyMessage);
            return client->verifyDadiWallet(address, signature);
        },
        [this](Json answer) {
            // An answer without a refusal counts as verified. A refusal or an error raises an
            // alert and leaves verified_ as it was, so the user can try again.
            verifying_ = false;
            if (auto refusal = DAdiRewards::verificationRefusal(answer))
                host_.raiseAlert(QStringLiteral("Verification Failed"), QString::fromStdString(*refusal));
            else
                verified_ = true;
            emit changed();
        },
        [this](std::exception_ptr error) {
            verifying_ = false;
            host_.raiseAlert(QStringLiteral("Verification Failed"),
                             QString::fromStdString(userSentence(error, "Verification failed.")));
            emit changed();
        });
}

void DAdiRewardsModel::back()
{
    if (host_.state() == AuthSession::State::unlocked) host_.go(QStringLiteral("/settings/rewards"));
}

} // namespace kovra
