/*
 * Lets the swap pages run against a real SwapService while their surroundings stay scripted.
 * Networks, tokens, balances, prices, quotes, settling and history pages come from swap_; session
 * state, routes, timers, default selections, wallets and notices come from base_. A swap goes
 * through quote(), then reviewJob() and swapJob(), which return closures for the caller to run,
 * and then statusSources() and settleSwap(). The host itself records only which addresses had
 * their history requested, under mutex_.
 */
#pragma once
// The swap pages' test host with the real engine's answers in place of the script; the account
// the history belongs to, navigation, alerts and links stay with the scripted host.
#include <memory>
#include <mutex>

#include "SwapRig.hpp"
#include "Swap/SwapRunner.hpp"
#include "Swap/SwapService.hpp"

namespace kovra::test {

// The test host with the engine's answers in place of the script; swaps are signed by `signer`.
class EngineHost final : public SwapHost {
public:
    // base is kept by reference and must outlive this host, while swap and signer are shared. The
    // signer may be left out by a test that only quotes or reviews.
    EngineHost(FakeSwapHost& base, std::shared_ptr<SwapService> swap, std::shared_ptr<const AccountSigner> signer = nullptr)
        : base_(base), swap_(std::move(swap)), signer_(std::move(signer))
    {
    }
    AuthSession::State state() const override { return base_.state(); }
    void go(const QString& path, const QVariantMap& routeState) override { base_.go(path, routeState); }
    void replace(const QString& path, const QVariantMap& routeState) override { base_.replace(path, routeState); }
    QVariantMap routeState() const override { return base_.routeState(); }
    QString publicKey() const override { return base_.publicKey(); }
    bool inUse() const override { return true; }
    TimerSource& timers() const override { return base_.timers(); }
    SwapSelection defaultSource() const override { return base_.defaultSource(); }
    SwapSelection defaultDest() const override { return base_.defaultDest(); }
    std::vector<SwapNetwork> fallbackNetworks() const override { return swap_->catalogue().fallbackNetworks(); }
    SwapType swapType(int64_t from, int64_t to) const override { return swap_->catalogue().swapType(from, to); }
    // Nothing is loaded ahead; supportedNetworks() and swapTokens() ask the catalogue when they
    // are called.
    void preloadChains() override {}
    std::string swapWallet(int64_t chainId) const override { return base_.swapWallet(chainId); }
    std::vector<SwapNetwork> supportedNetworks() override { return swap_->catalogue().supportedNetworks(); }
    std::vector<SwapToken> swapTokens(const SwapNetwork& network) override { return swap_->catalogue().swapTokens(network); }
    std::optional<std::string> balance(const SwapNetwork& network, const std::string& wallet, const SwapToken& token) override
    {
        return swap_->balances().balance(network, wallet, token);
    }
    double usdPrice(const std::string& symbol) override { return swap_->balances().usdPrice(symbol); }
    SwapQuote quote(const SwapSelection& source, const SwapSelection& dest, const std::string& amount,
                    const std::string& wallet) override
    {
        return swap_->quotes().quote(source, dest, amount, wallet);
    }
    ReviewJob reviewJob(const SwapHandoff& execution) override
    {
        // The closure holds its own copies of the service pointer and the handoff, so it stays
        // valid even if the host is gone when it runs. It passes a null signer, since a review has
        // nothing to sign.
        return [swap = swap_, execution] { return SwapRunner::review(execution, SwapRunner::engine(*swap, nullptr)); };
    }
    SwapJob swapJob(const SwapHandoff& execution) override
    {
        // Captures like the review job, plus the signer, which keeps the key's owner alive until
        // the swap has run.
        return [swap = swap_, signer = signer_, execution] {
            return SwapRunner::execute(execution, SwapRunner::engine(*swap, signer));
        };
    }
    SwapStatusPoller::Sources statusSources() override { return SwapStatusPoller::sources(*swap_); }
    void settleSwap(const std::string& id, bool confirmed) override
    {
        if (confirmed) swap_->history().confirmSwapTransaction(id);
        else swap_->history().failSwapTransaction(id);
    }
    std::string explorerTxURL(int64_t chainId) const override { return swap_->catalogue().explorerTxURLSync(chainId); }
    void notify(const QString& title, const QString& body) override { base_.notify(title, body); }
    void openLink(const QString& url) override { base_.openLink(url); }
    void raiseAlert(const QString& title, const QString& message) override { base_.raiseAlert(title, message); }
    std::string historyAddress() const override { return base_.historyAddress(); }
    std::shared_ptr<SwapHistoryPages> historyPages(const std::string& address, int64_t limit) override
    {
        {
            // The inner braces release the lock before the engine is called, so requests() never
            // waits for a history lookup.
            std::lock_guard lock(mutex_);
            historyRequests.push_back(address);
        }
        return swap_->history().pages(address, limit);
    }
    std::string chainName(int64_t chainId) const override { return swap_->catalogue().chainNameSync(chainId); }

    std::vector<std::string> requests() const
    {
        // Returns a copy made under the lock, so a caller can read it while further requests are
        // being added.
        std::lock_guard lock(mutex_);
        return historyRequests;
    }

private:
    // Mutable so that the const requests() can lock it.
    mutable std::mutex mutex_;
    // One entry per historyPages() call, in call order with repeats kept; the limit is not
    // recorded.
    std::vector<std::string> historyRequests;
    FakeSwapHost& base_;
    std::shared_ptr<SwapService> swap_;
    std::shared_ptr<const AccountSigner> signer_;
};

} // namespace kovra::test
