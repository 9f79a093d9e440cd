/*
 * Fetches the phases and the summary through two tasks and tells the views by signals. load()
 * clears the last errors and outcomes and starts both; each answer is put in its Outcome, and
 * finishIfDone lets the summary through only once applyPhases has run. The loading flag falls at
 * that point, so it covers both requests. Sheet state and header navigation are independent of
 * loading.
 */
#include "Views/ReleasePool/ReleasePoolModel.hpp"

#include <utility>

#include "Backend/UlvarAPIError.hpp"
#include "Tesmo/TesmoClient.hpp"
#include "Views/ReleasePool/ReleasePoolHost.hpp"
#include "Views/ReleasePool/ViewAllModel.hpp"

namespace kovra {

// Rethrows the stored exception to learn its type. A null pointer, an empty message and any other
// exception type all end at the fallback.
QString tesmoSentence(const std::exception_ptr& failure, const char* fallback)
{
    try {
        if (failure) std::rethrow_exception(failure);
    } catch (const UlvarAPIError& error) {
        if (!error.message().empty()) return QString::fromStdString(error.message());
    } catch (...) {
    }
    return QString::fromUtf8(fallback);
}

ReleasePoolModel::ReleasePoolModel(ReleasePoolHost& host, QObject* parent)
    : QObject(parent), host_(&host), phasesTask_(this), summaryTask_(this)
{
}

void ReleasePoolModel::load()
{
    loading_ = true;
    phasesError_.reset();
    summaryError_.reset();
    // Both outcomes and the flag must start afresh: a leftover summary or a flag still set would
    // let finishIfDone end the new load too early.
    phaseOutcome_ = {};
    summaryOutcome_ = {};
    phasesApplied_ = false;
    emit phasesChanged();
    emit changed();
    // The workers' lambdas each hold this shared pointer, so the client lives until their calls
    // return, even if the host goes first.
    std::shared_ptr<TesmoClient> client = host_ ? host_->tesmo() : nullptr;
    if (!client) {
        phasesError_ = ReleasePoolTexts::phasesFailed;
        summaryError_ = ReleasePoolTexts::summaryFailed;
        loading_ = false;
        emit phasesChanged();
        emit changed();
        return;
    }
    // Both run at once; each run drops what the previous load of its kind would still deliver.
    phasesTask_.run(
        "release-pool-phases", [client] { return client->phases(); },
        [this](Json data) {
            phaseOutcome_ = {true, std::move(data), {}};
            applyPhases();
        },
        [this](std::exception_ptr failure) {
            phaseOutcome_ = {true, std::nullopt, tesmoSentence(failure, ReleasePoolTexts::phasesFailed)};
            applyPhases();
        });
    summaryTask_.run(
        "release-pool-summary", [client] { return client->summary(); },
        [this](Json data) {
            summaryOutcome_ = {true, std::move(data), {}};
            finishIfDone();
        },
        [this](std::exception_ptr failure) {
            summaryOutcome_ = {true, std::nullopt, tesmoSentence(failure, ReleasePoolTexts::summaryFailed)};
            finishIfDone();
        });
}

void ReleasePoolModel::applyPhases()
{
    // A failure leaves phases_ as it was, so an earlier list and a new error can both be set.
    if (phaseOutcome_.data) phases_ = TesmoData::phases(&*phaseOutcome_.data);
    else phasesError_ = phaseOutcome_.error;
    // Set after a failure too; otherwise a failed phase request would hold back the summary and
    // loading_ would stay true.
    phasesApplied_ = true;
    emit phasesChanged();
    emit changed();
    // If the summary answered first, its own call to finishIfDone returned early, and this one
    // applies it.
    finishIfDone();
}

void ReleasePoolModel::finishIfDone()
{
    // The summary waits for the phases, so the two are applied in the same order every time.
    if (!phasesApplied_ || !summaryOutcome_.arrived) return;
    // An answer that is not a JSON object is stored as an empty one. It still counts as read, so
    // summaryArea() gives the pie area and not the placeholder.
    if (summaryOutcome_.data) summary_ = summaryOutcome_.data->isObject() ? *summaryOutcome_.data : Json::emptyObject();
    else summaryError_ = summaryOutcome_.error;
    summaryOutcome_ = {};
    loading_ = false;
    emit changed();
}

void ReleasePoolModel::show(std::optional<std::vector<TesmoData::Phase>> phases, std::optional<Json> summary)
{
    // Both tasks are cancelled first, so that a running load cannot replace the given values
    // later.
    phasesTask_.cancel();
    summaryTask_.cancel();
    phases_ = std::move(phases);
    summary_ = std::move(summary);
    phasesError_.reset();
    summaryError_.reset();
    loading_ = false;
    emit phasesChanged();
    emit changed();
}

ReleasePoolModel::SummaryArea ReleasePoolModel::summaryArea() const
{
    if (summary_) return SummaryArea::pie;
    return summaryError_ ? SummaryArea::error : SummaryArea::placeholder;
}

// The new model is given no parent here, so the caller has to take ownership. Its page function
// holds the client and not this object, so it does not depend on this model staying alive.
ViewAllModel* ReleasePoolModel::history(ViewAllKind kind) const
{
    std::shared_ptr<TesmoClient> client = host_ ? host_->tesmo() : nullptr;
    // Without a client every page fails as a page that could not be read.
    auto need = [client]() -> TesmoClient& {
        if (!client) throw UlvarAPIError(ViewAllModel::failed, std::nullopt, {}, false);
        return *client;
    };
    if (kind == ViewAllKind::staked)
        return new ViewAllModel(QStringLiteral("Ulvar Staked"), HistoryColumns::stake(),
                                [need](int64_t page, int64_t limit) { return need().stakeHistory(page, limit); });
    return new ViewAllModel(QStringLiteral("Ulvar Released"), HistoryColumns::release(),
                            [need](int64_t page, int64_t limit) { return need().releaseHistory(page, limit); });
}

void ReleasePoolModel::back()
{
    // host_ is a QPointer and turns null when the host is destroyed; navigation then does nothing.
    if (host_) host_->goWhenUnlocked("/vantri");
}

void ReleasePoolModel::openMyStakes()
{
    if (host_) host_->goWhenUnlocked("/release-pool/my-stakes");
}

void ReleasePoolModel::openMarket()
{
    if (host_) host_->goWhenUnlocked("/p2p");
}

void ReleasePoolModel::setShowInfo(bool show)
{
    // An unchanged value sends no signal, so a view that writes the value back from its changed()
    // handler does not loop.
    if (showInfo_ == show) return;
    showInfo_ = show;
    emit changed();
}

void ReleasePoolModel::setViewAll(std::optional<ViewAllKind> kind)
{
    // No value means that no sheet is open; setting another kind replaces the open one in a single
    // change.
    if (viewAll_ == kind) return;
    viewAll_ = kind;
    emit changed();
}

} // namespace kovra
