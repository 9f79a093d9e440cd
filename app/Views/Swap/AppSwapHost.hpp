/*
 * Gives the swap models, which know only the SwapHost base, their way to navigation, the account,
 * the engine and alerts. The confirmation model reads routeState() first and then asks for
 * reviewJob(). The history model asks historyAddress(), then historyPages() for that address, and
 * later the networks and tokens for its pictures. It makes those calls inside task jobs that hold
 * a bare pointer to the host, so the host has to outlive them.
 */
#pragma once
// The swap screens' host over the application: the shell state, the active account and the
// service hub's one swap engine, which must outlive it.
#include <memory>

#include "App/AppParts.hpp"
#include "Views/Swap/SwapHost.hpp"

namespace kovra {

class SwapService;

class AppSwapHost final : public SwapHost {
    Q_OBJECT
public:
    explicit AppSwapHost(AppParts parts, QObject* parent = nullptr);

    AuthSession::State state() const override;
    void go(const QString& path, const QVariantMap& routeState) override;
    void replace(const QString& path, const QVariantMap& routeState) override;
    // SwapConfirmModel reads this in its constructor, so the new route's state must be in place
    // before that screen is built.
    QVariantMap routeState() const override;
    QString publicKey() const override;
    bool inUse() const override;

    SwapSelection defaultSource() const override;
    SwapSelection defaultDest() const override;
    std::vector<SwapNetwork> fallbackNetworks() const override;
    SwapType swapType(int64_t from, int64_t to) const override;
    void preloadChains() override;
    std::string swapWallet(int64_t chainId) const override;

    // The history model catches a std::exception from this call and from swapTokens(), and goes on
    // without the live data.
    std::vector<SwapNetwork> supportedNetworks() override;
    std::vector<SwapToken> swapTokens(const SwapNetwork& network) override;
    std::optional<std::string> balance(const SwapNetwork& network, const std::string& wallet,
                                       const SwapToken& token) override;
    double usdPrice(const std::string& symbol) override;
    SwapQuote quote(const SwapSelection& source, const SwapSelection& dest, const std::string& tokenAmount,
                    const std::string& wallet) override;

    ReviewJob reviewJob(const SwapHandoff& execution) override;
    SwapJob swapJob(const SwapHandoff& execution) override;
    SwapStatusPoller::Sources statusSources() override;
    void settleSwap(const std::string& id, bool confirmed) override;
    std::shared_ptr<void> watchPendingSwaps() override;
    std::string explorerTxURL(int64_t chainId) const override;
    void notify(const QString& title, const QString& body) override;
    void openLink(const QString& url) override;
    void raiseAlert(const QString& title, const QString& message) override;
    // An empty string means there is no EVM account, and the history model then asks for no pages.
    std::string historyAddress() const override;
    std::shared_ptr<SwapHistoryPages> historyPages(const std::string& address, int64_t limit) override;
    std::string chainName(int64_t chainId) const override;

    // In use: the application is the active one, or none of its windows is on screen.
    static bool applicationInUse();

protected:
    bool eventFilter(QObject* watched, QEvent* event) override;

private:
    // A caller that keeps the returned pointer shares ownership of the engine for as long as it
    // uses it.
    std::shared_ptr<SwapService> engine() const;

    AppParts parts_;
};

} // namespace kovra
