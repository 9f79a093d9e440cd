#include "Swap/SwapService.hpp"
#include "Swap/SwapLogQueue.hpp"
#include "Swap/SwapContext.hpp"
#include "Swap/UlvarGasTopup.hpp"

#include "Backend/SwapBackendClient.hpp"
#include "Backend/UlvarBackendAuth.hpp"

namespace kovra {

SwapService::SwapService(std::string makerOrigin, std::shared_ptr<URLSession> session, const Clock& clock)
    : SwapService(SwapEndpoints{std::move(makerOrigin), {}}, nullptr, std::move(session), clock)
{
}

SwapService::SwapService(const SwapEndpoints& endpoints, std::shared_ptr<WalletStorage> storage,
                         std::shared_ptr<URLSession> session, const Clock& clock)
    : context_(std::make_unique<SwapContext>(endpoints, std::move(storage), std::move(session), clock)),
      gasTopup_(std::make_unique<UlvarGasTopup>(*context_)),
      catalogue_(std::make_unique<SwapCatalogue>(*context_)),
      quotes_(std::make_unique<SwapQuotes>(*context_, *catalogue_)),
      history_(std::make_unique<SwapHistory>(*context_, historyLookups()))
{
    gasBefore_ = [this](const std::string& wallet, const std::shared_ptr<const AccountSigner>& signer) {
        if (signer)
            gasTopup_->ensureUlvarGasBeforeSwap(wallet, *signer, UlvarGasTopup::topupWait, UlvarGasTopup::topupPoll);
    };
    // Never awaited: the swap's answer does not wait for the top-up.
    gasAfter_ = [this](const std::string& wallet, const std::shared_ptr<const AccountSigner>& signer) {
        if (signer) enqueueLog([this, wallet, signer] { gasTopup_->requestUlvarGasTopupIfNeeded(wallet, *signer); });
    };
}

SwapHistory::Lookups SwapService::historyLookups()
{
    // Asked only once the service stands; the history ends with it.
    return {
        [this](int64_t chainId) { return catalogue_->chainNameSync(chainId); },
        [this](int64_t chainId) {
            return chainId == SwapConstants::ulvarChainId() ? context_->ulvarClient(context_->tableRpc(chainId))
                                                            : connect(rpcFor(chainId), chainId);
        },
        [this](std::string_view hash) { return orderIdFromTx(hash); },
        [this](std::string_view orderId) { return orderStatus(orderId); },
        [this](const std::optional<std::string>& quoteId, const std::optional<std::string>& orderId) {
            return wulvarStatus(quoteId, orderId);
        },
    };
}

const std::shared_ptr<UlvarBackendAuth>& SwapService::auth() const noexcept { return context_->auth(); }
const std::shared_ptr<SwapBackendClient>& SwapService::backend() const noexcept { return context_->backend(); }
const std::shared_ptr<WalletStorage>& SwapService::storage() const noexcept { return context_->storage(); }
const SwapEndpoints& SwapService::endpoints() const noexcept { return context_->endpoints(); }
void SwapService::delay(double seconds) const { context_->delay(seconds); }
void SwapService::setDelay(Delay delay) { context_->setDelay(std::move(delay)); }

} // namespace kovra
