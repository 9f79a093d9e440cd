/*
 * Drives the stakes page by gathering background answers into one state, announced through
 * changed(). load() looks up the staking account, fetch() starts two reads for it, and
 * finishIfDone() publishes both once they have ended, or goes back to load() if the account
 * changed. A successful claim or stake loads again rather than adjusting figures here. A stake
 * sheet closed during its submission stays alive until stakeEnded() has reported the result. The
 * host is held weakly and checked before use.
 */
#include "Views/ReleasePool/MyStakesModel.hpp"

#include <utility>

#include "Accounts/WalletAddress.hpp"
#include "Backend/UlvarAPIError.hpp"
#include "Encoding/Units.hpp"
#include "Tesmo/TesmoClient.hpp"
#include "Views/ReleasePool/ReleasePoolHost.hpp"
#include "Views/ReleasePool/ReleasePoolModel.hpp"
#include "Views/ReleasePool/StakeSheetModel.hpp"
#include "Views/ReleasePool/ViewAllModel.hpp"

namespace kovra {

namespace {

// The answer belongs to an account that is no longer the staking account.
struct StaleAccount {};

// An account with an empty address counts as no account, so callers have one case to test.
std::optional<std::string> stakingAddress(TesmoClient& client)
{
    auto account = client.stakeAccount();
    if (!account || account->address.empty()) return std::nullopt;
    return account->address;
}

// An exception_ptr can't be inspected directly, so it is rethrown and caught by type. A null
// pointer or another kind of exception gives false.
bool isAuthFailure(const std::exception_ptr& failure)
{
    try {
        if (failure) std::rethrow_exception(failure);
    } catch (const UlvarAPIError& error) {
        return error.isAuthError();
    } catch (...) {
    }
    return false;
}

} // namespace

// Starts nothing. loading() is true from the outset, so the page shows as loading until load() or
// show() settles it.
MyStakesModel::MyStakesModel(ReleasePoolHost& host, TimerSource* timers, QObject* parent)
    : QObject(parent), host_(&host), timers_(timers), accountTask_(this), summaryTask_(this), eligibilityTask_(this)
{
}

// The address, the figures and the notice are left alone, so the page keeps its last content
// during the load and a claim's outcome line survives the reload that follows it.
void MyStakesModel::load()
{
    loading_ = true;
    error_.reset();
    loadError_.reset();
    // An earlier load's reads must not deliver while the account is being looked up again.
    summaryTask_.cancel();
    eligibilityTask_.cancel();
    emit changed();
    std::shared_ptr<TesmoClient> client = host_ ? host_->tesmo() : nullptr;
    if (!client) {
        error_ = QString::fromUtf8(noWallet);
        loading_ = false;
        emit changed();
        return;
    }
    accountTask_.run(
        "my-stakes-account", [client] { return stakingAddress(*client); },
        [this](std::optional<std::string> address) {
            if (!address) {
                error_ = QString::fromUtf8(noWallet);
                loading_ = false;
                emit changed();
                return;
            }
            fetch(*address);
        },
        [this](std::exception_ptr failure) {
            // A failed lookup goes to loadError_, not error_: it does not prove that there is no
            // wallet, and the last figures may stay beside the sentence.
            loadError_ = tesmoSentence(failure, loadFailed);
            loading_ = false;
            emit changed();
        });
}

void MyStakesModel::fetch(const std::string& address)
{
    std::shared_ptr<TesmoClient> client = host_ ? host_->tesmo() : nullptr;
    if (!client) return;
    // A new account's figures replace the last ones; the same account's stay until new ones arrive.
    if (!address_ || !WalletAddress::same(address_->toStdString(), address)) {
        summary_.reset();
        eligibility_.reset();
    }
    address_ = QString::fromStdString(address);
    // Both are cleared before either request starts, so finishIfDone() can't count an answer from
    // an earlier load.
    summaryOutcome_ = {};
    eligibilityOutcome_ = {};
    using Read = Json (TesmoClient::*)(std::string_view);
    // The account is read again after the request, because it may have changed meanwhile. If A's
    // summary arrives when B is the staking account, StaleAccount is thrown instead of returning
    // A's data. The captured client pointer keeps the client alive while the work runs.
    auto work = [client, address](Read read) {
        return [client, address, read] {
            Json data = ((*client).*read)(address);
            const auto now = stakingAddress(*client);
            if (!now || !WalletAddress::same(*now, address)) throw StaleAccount{};
            return data;
        };
    };
    // Makes the success and failure handlers for one request. The outcome is captured by
    // reference, which holds because both outcomes are members. A failure also counts as arrived,
    // so one failed request does not keep the other's answer from being shown.
    auto arrive = [this](Outcome& outcome) {
        return std::make_pair(
            [this, &outcome](Json data) {
                outcome = {true, std::move(data), {}, false};
                finishIfDone();
            },
            std::function<void(std::exception_ptr)>([this, &outcome](std::exception_ptr failure) {
                bool stale = false;
                try {
                    if (failure) std::rethrow_exception(failure);
                } catch (const StaleAccount&) {
                    stale = true;
                } catch (...) {
                }
                outcome = {true, std::nullopt, tesmoSentence(failure, loadFailed), stale};
                finishIfDone();
            }));
    };
    const QString key = QString::fromStdString(address);
    auto [summaryDone, summaryFailed] = arrive(summaryOutcome_);
    summaryTask_.run("my-stakes-summary:" + key, work(&TesmoClient::userSummary), summaryDone, summaryFailed);
    auto [eligibilityDone, eligibilityFailed] = arrive(eligibilityOutcome_);
    eligibilityTask_.run("my-stakes-eligibility:" + key, work(&TesmoClient::eligibility), eligibilityDone,
                         eligibilityFailed);
}

// Called once by each request; the first call returns at once and the second does the work,
// whichever order they end in.
void MyStakesModel::finishIfDone()
{
    if (!summaryOutcome_.arrived || !eligibilityOutcome_.arrived) return;
    // Tested before anything is applied, so neither half of a former account's answers is
    // published.
    if (summaryOutcome_.stale || eligibilityOutcome_.stale) {
        // The staking account changed while these were read: read the new one's.
        load();
        return;
    }
    // An answer that is no object becomes an empty one, so it counts as read and find() can be
    // used on it. A failure leaves the old value in place, and the first sentence is kept: if the
    // summary fails and the eligibility arrives, the old summary stays, the eligibility is new and
    // loadError_ is the summary's.
    auto apply = [this](Outcome& outcome, std::optional<Json>& into) {
        if (outcome.data) into = outcome.data->isObject() ? std::move(*outcome.data) : Json::emptyObject();
        else if (!loadError_) loadError_ = outcome.error;
    };
    apply(summaryOutcome_, summary_);
    apply(eligibilityOutcome_, eligibility_);
    summaryOutcome_ = {};
    eligibilityOutcome_ = {};
    loading_ = false;
    emit changed();
}

void MyStakesModel::show(QString address, std::optional<Json> summary, std::optional<Json> eligibility)
{
    // A load still running would otherwise overwrite what is shown here.
    accountTask_.cancel();
    summaryTask_.cancel();
    eligibilityTask_.cancel();
    address_ = std::move(address);
    summary_ = std::move(summary);
    eligibility_ = std::move(eligibility);
    error_.reset();
    loadError_.reset();
    loading_ = false;
    emit changed();
}

void MyStakesModel::showNotice(std::optional<QString> notice)
{
    notice_ = std::move(notice);
    emit changed();
}

QString MyStakesModel::title() const
{
    return address_ ? QString::fromStdString(TesmoData::shortAddress(address_->toStdString())) : QStringLiteral("My Stakes");
}

double MyStakesModel::claimable() const { return summary_ ? TesmoData::num(summary_->find("totalSoldInUSD")) : 0; }

bool MyStakesModel::canClaim() const
{
    if (!summary_) return false;
    const double minimum = TesmoData::num(summary_->find("minimumClaimAmt"));
    // Both tests are needed. With a minimum of 10, a total of 9.5 fails the first; with a minimum
    // of 0 and a total of 0, the first passes and the second refuses the claim.
    return claimable() >= minimum && claimable() > 0;
}

// Qt's "slots" keyword would swallow the reader's name.
#pragma push_macro("slots")
#undef slots
std::array<TesmoData::Slot, 3> MyStakesModel::stakeSlots() const
{
    return TesmoData::stakeSlots(eligibility_ ? &*eligibility_ : nullptr);
}
#pragma pop_macro("slots")

QString MyStakesModel::ulvarFigure(const char* key) const
{
    if (!summary_) return QString::fromUtf8(ReleasePoolTexts::unread);
    return QString::fromStdString(TesmoData::ulvar(summary_->find(key), 2));
}

QString MyStakesModel::usdFigure(const char* key) const
{
    if (!summary_) return QString::fromUtf8(ReleasePoolTexts::unread);
    return QString::fromStdString(TesmoData::usd(summary_->find(key), 2));
}

QString MyStakesModel::soldOn(std::string_view dex) const
{
    if (!summary_) return QString::fromUtf8(ReleasePoolTexts::unread);
    const auto sold = TesmoData::soldByDex(&*summary_);
    const auto found = sold.find(std::string(dex));
    const Json value(found == sold.end() ? 0.0 : found->second);
    return QString::fromStdString(TesmoData::ulvar(&value, 2));
}

void MyStakesModel::claim()
{
    // Also refuses a second claim while one is running, since claimEnabled() is false as long as
    // claiming_ is set.
    if (!claimEnabled()) return;
    std::shared_ptr<TesmoClient> client = host_ ? host_->tesmo() : nullptr;
    if (!client) return;
    claiming_ = true;
    notice_.reset();
    emit changed();
    KeyedTask::once(
        this, [client] { return client->claimReward(); },
        [this](Json data) {
            // Only a positive number counts as a submitted claim: a count of 2 is reported with
            // its figure, while 0, a missing count or a count sent as text gives nothingToClaim.
            const Json* count = data.isObject() ? data.find("count") : nullptr;
            const bool counted = count && count->isNumber() && TesmoData::num(count) > 0;
            notice_ = counted ? "Claim submitted (" + QString::fromStdString(Units::jsString(TesmoData::num(count))) + ")."
                              : QString::fromUtf8(nothingToClaim);
            // Called while claiming_ is still set, so the change it announces first does not offer
            // the claim again on the old summary.
            load();
            claiming_ = false;
            emit changed();
        },
        [this](std::exception_ptr failure) {
            claiming_ = false;
            if (isAuthFailure(failure)) {
                // Announced before leaving, so the page is not left showing a claim under way; no
                // notice is set, as the user is sent to log in.
                emit changed();
                authError();
                return;
            }
            notice_ = tesmoSentence(failure, loadFailed);
            emit changed();
        });
}

// The session is cleared as a task of its own, and the login page is opened only after that has
// finished. The host is tested again then, as it may have gone in the meantime.
void MyStakesModel::authError()
{
    std::shared_ptr<TesmoClient> client = host_ ? host_->tesmo() : nullptr;
    if (!client) return;
    KeyedTask::once(
        this,
        [client] {
            client->clearSession();
            return true;
        },
        [this](bool) {
            if (host_) host_->goWhenUnlocked("/login");
        });
}

void MyStakesModel::back()
{
    if (host_) host_->goWhenUnlocked("/release-pool");
}

void MyStakesModel::openMarket()
{
    if (host_) host_->goWhenUnlocked("/p2p");
}

void MyStakesModel::setViewAll(std::optional<ViewAllKind> kind)
{
    // Claims are exempt because claimHistory() takes no address; the other histories wait for one.
    // An empty kind passes and closes the sheet.
    if (kind && *kind != ViewAllKind::claims && !historiesReady()) return;
    if (viewAll_ == kind) return;
    viewAll_ = kind;
    emit changed();
}

// Each call makes a new model that is not kept here. The client and the address are captured now,
// so a later change of account does not redirect a history already open.
ViewAllModel* MyStakesModel::history(ViewAllKind kind) const
{
    std::shared_ptr<TesmoClient> client = host_ ? host_->tesmo() : nullptr;
    // A missing client is thrown only when a page is asked for, so the sheet can still be made and
    // the error arises in its loading.
    auto need = [client]() -> TesmoClient& {
        if (!client) throw UlvarAPIError(ViewAllModel::failed, std::nullopt, {}, false);
        return *client;
    };
    const std::string address = address_ ? address_->toStdString() : std::string();
    if (kind == ViewAllKind::stakes)
        return new ViewAllModel(QStringLiteral("My Stake History"), HistoryColumns::myStake(),
                                [need, address](int64_t page, int64_t limit) {
                                    return need().userStakeHistory(address, page, limit);
                                });
    if (kind == ViewAllKind::claims)
        return new ViewAllModel(QStringLiteral("Claim History"), HistoryColumns::claim(),
                                [need](int64_t page, int64_t limit) { return need().claimHistory(page, limit); });
    return new ViewAllModel(QStringLiteral("Ulvar Sold"), HistoryColumns::myRelease(),
                            [need, address](int64_t page, int64_t limit) {
                                return need().userReleaseHistory(address, page, limit);
                            });
}

void MyStakesModel::openStake(const TesmoData::Slot& slot)
{
    // One sheet at a time: a further request is ignored while sheet_ is set.
    if (!slot.isActive || !address_ || sheet_) return;
    stakeSlot_ = slot;
    sheet_ = new StakeSheetModel(slot, *address_, host_ ? host_->tesmo() : nullptr, timers_, this);
    StakeSheetModel* sheet = sheet_;
    connect(sheet, &StakeSheetModel::staked, this, [this] {
        closeStake();
        load();
    });
    // A sheet closed while busy can still signal after another was opened. Comparing with sheet_
    // keeps the late signal of the first from closing the second.
    connect(sheet, &StakeSheetModel::authFailed, this, [this, sheet] {
        if (sheet == sheet_) closeStake();
        authError();
    });
    connect(sheet, &StakeSheetModel::accountChanged, this, [this, sheet] {
        notice_ = QString::fromUtf8(UlvarAPIError::stakeAccountChangedText.data());
        if (sheet == sheet_) closeStake();
        load();
    });
    emit changed();
}

void MyStakesModel::closeStake()
{
    StakeSheetModel* sheet = sheet_;
    if (!sheet) return;
    // Cleared before anything else happens, so a load started below already finds no open sheet.
    sheet_ = nullptr;
    stakeSlot_.reset();
    if (sheet->busy()) {
        // The submission goes on; what it ends with is reported here.
        connect(sheet, &StakeSheetModel::finished, this, [this, sheet] { stakeEnded(sheet); });
    } else {
        if (sheet->reloadWhenClosed()) load();
        // Deferred deletion, because this can run inside a signal the sheet itself is emitting.
        sheet->deleteLater();
    }
    emit changed();
}

// Takes over a sheet that closeStake() let go while busy: it is no longer reachable through
// sheet_, so it is released here, and its last step decides what is said.
void MyStakesModel::stakeEnded(StakeSheetModel* sheet)
{
    sheet->deleteLater();
    switch (sheet->step()) {
    case StakeSheetModel::Step::result:
        notice_ = QString::fromUtf8(stakeSubmitted);
        if (!sheet->txHash().isEmpty())
            notice_ = *notice_ + " " + QString::fromStdString(TesmoData::shortAddress(sheet->txHash().toStdString()));
        load();
        break;
    // Loads again as after a success, so that the figures show whatever the account holds now.
    case StakeSheetModel::Step::unknown:
        notice_ = sheet->notice();
        load();
        break;
    default:
        // An authentication failure is handled through its own signal; others are said here.
        if (sheet->notice()) notice_ = sheet->notice();
        emit changed();
        break;
    }
}

} // namespace kovra
