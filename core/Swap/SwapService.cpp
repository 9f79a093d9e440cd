/*
 * Wires the swap engine together: each facet is built over the one shared context, and the later
 * ones also take references to the facets they call. The history is built before the execution it
 * asks, so it gets callbacks that reach its siblings through the service rather than direct
 * references. The remaining methods forward to the context.
 */
#include "Swap/SwapService.hpp"

namespace kovra {

SwapService::SwapService(std::string makerOrigin, std::shared_ptr<URLSession> session, const Clock& clock)
    : SwapService(SwapEndpoints{std::move(makerOrigin), {}}, nullptr, std::move(session), clock)
{
}

// Members are initialised in the order the class declares them, so a facet may only take
// references to those declared above it: the quotes need the catalogue, and the execution needs
// the catalogue, the quotes and the gas top-up. Moving a declaration would dereference a pointer
// that is still null.
SwapService::SwapService(const SwapEndpoints& endpoints, std::shared_ptr<WalletStorage> storage,
                         std::shared_ptr<URLSession> session, const Clock& clock)
    : context_(std::make_unique<SwapContext>(endpoints, std::move(storage), std::move(session), clock)),
      gasTopup_(std::make_unique<UlvarGasTopup>(*context_)),
      catalogue_(std::make_unique<SwapCatalogue>(*context_)),
      quotes_(std::make_unique<SwapQuotes>(*context_, *catalogue_)),
      balances_(std::make_unique<SwapBalances>(*context_)),
      history_(std::make_unique<SwapHistory>(*context_, historyLookups())),
      execution_(std::make_unique<SwapExecution>(*context_, *catalogue_, *quotes_, *gasTopup_))
{
}

SwapService::~SwapService() = default;

SwapHistory::Lookups SwapService::historyLookups()
{
    // Asked only once the service stands; the history ends with it.
    return {
        [this](int64_t chainId) { return catalogue_->chainNameSync(chainId); },
        [this](int64_t chainId) {
            // The Ulvar chain gets its client from the context with the table's RPC; any other
            // chain is connected through the execution, with the RPC the execution picks for it.
            return chainId == SwapConstants::ulvarChainId() ? context_->ulvarClient(context_->tableRpc(chainId))
                                                            : execution_->connect(execution_->rpcFor(chainId), chainId);
        },
        [this](std::string_view hash) { return execution_->orderIdFromTx(hash); },
        [this](std::string_view orderId) { return execution_->orderStatus(orderId); },
        [this](const std::optional<std::string>& quoteId, const std::optional<std::string>& orderId) {
            return execution_->wulvarStatus(quoteId, orderId);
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
