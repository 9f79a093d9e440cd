/*
 * Loads the account's positions, keeps the raw answer and derives the page's texts from it on
 * request. load() and claim() hand network work to tasks whose callbacks store the outcome and
 * emit changed, on which the view reads everything again. Both need a connected service or do
 * nothing.
 */
#include "Views/Market/P2PPositionModel.hpp"

#include "Encoding/JS.hpp"
#include "P2P/P2PFormat.hpp"
#include "P2P/P2PService.hpp"
#include "Views/Market/P2PRules.hpp"

namespace kovra {

P2PPositionModel::P2PPositionModel(MarketHost& host, QObject* parent) : QObject(parent), host_(&host), loadTask_(this) {}

void P2PPositionModel::load()
{
    std::shared_ptr<P2PService> service = MarketHost::connectedService(host_);
    if (!service) return;
    loading_ = true;
    error_.reset();
    loadTask_.run(
        "p2p-position", [service] { return service->client().position(); }, [this](Json position) { show(position); },
        [this](std::exception_ptr failure) {
            // When there is no message to show, error_ stays empty and content() falls through to
            // the positions loaded before, because data_ is not cleared by a failure.
            if (const auto message = MarketHost::failureMessage(host_, failure)) error_ = *message;
            loading_ = false;
            emit changed();
        });
    emit changed();
}

void P2PPositionModel::show(const Json& position)
{
    // An answer that is not an object clears the old data, so the page shows no positions instead
    // of outdated ones.
    if (position.isObject()) data_ = position;
    else data_.reset();
    loading_ = false;
    emit changed();
}

P2PPositionModel::Content P2PPositionModel::content() const
{
    // Loading is tested first, so a reload hides the earlier cards.
    if (loading_) return Content::loading;
    if (error_) return Content::error;
    return Content::positions;
}

QString P2PPositionModel::subtitle() const
{
    return data_ ? QString::fromStdString(P2PFormat::shortAddr(JS::string(data_->find("address")))) : QString();
}

std::optional<P2PClaimTexts::Card> P2PPositionModel::claimCard() const
{
    const Json* credits = data_ ? data_->find("credits") : nullptr;
    if (!credits || !credits->isObject()) return std::nullopt;
    return P2PClaimTexts::card(*credits);
}

bool P2PPositionModel::claimEnabled() const
{
    const auto card = claimCard();
    return card && card->enabled && !claimBusy_;
}

void P2PPositionModel::claim()
{
    const auto card = claimCard();
    std::shared_ptr<P2PService> service = host_ ? host_->p2p() : nullptr;
    // claimEnabled() is false while claimBusy_ is set, so a second click cannot start a second
    // claim.
    if (!card || !claimEnabled() || !service) return;
    claimNotice_.reset();
    claimBusy_ = true;
    KeyedTask::once(
        this, [service] { return service->claimPoolCredits("USDT"); },
        [this](Json result) {
            claimNotice_ = Notice{true, P2PClaimTexts::requested(result)};
            claimBusy_ = false;
            load();
        },
        [this, claimable = card->claimable, minimum = card->minimum](std::exception_ptr failure) {
            claimNotice_ = Notice{false, P2PClaimTexts::refused(p2pError(failure), claimable, minimum)};
            claimBusy_ = false;
            emit changed();
        });
    emit changed();
}

std::vector<P2PPositionTexts::Card> P2PPositionModel::cards() const
{
    std::vector<P2PPositionTexts::Card> out;
    for (const Json& position : p2pObjects(data_ ? data_->find("positions") : nullptr))
        out.push_back(P2PPositionTexts::card(position));
    return out;
}

void P2PPositionModel::back()
{
    if (host_) host_->goWhenUnlocked(QStringLiteral("/p2p"));
}

void P2PPositionModel::sell()
{
    if (host_) host_->goWhenUnlocked(QStringLiteral("/p2p/sell"));
}

} // namespace kovra
