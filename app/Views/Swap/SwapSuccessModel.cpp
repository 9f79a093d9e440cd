/*
 * Reads the finished swap from the route state once, at construction, and derives everything else
 * from that copy on request. The public link and text getters return an empty result without a
 * swap, and the open methods rely on this to do nothing. Explorer prefixes come from the host per
 * chain: the source chain for the swap's own hash, the destination chain for the fulfilled and
 * payout hashes.
 */
#include "Views/Swap/SwapSuccessModel.hpp"

#include "Swap/SwapOutcome.hpp"
#include "Views/Swap/SwapHost.hpp"

namespace kovra {

namespace {

QString text(const std::string& value) { return QString::fromStdString(value); }

} // namespace

SwapSuccessModel::SwapSuccessModel(SwapHost& host, QObject* parent) : QObject(parent), host_(host)
{
    const QVariant value = host_.routeState().value(SwapHost::submittedKey());
    // The type must match exactly: a missing entry or another type leaves swap_ empty instead of
    // holding a default-made swap.
    if (value.userType() == qMetaTypeId<SwapSubmitted>()) swap_ = value.value<SwapSubmitted>();
}

void SwapSuccessModel::shown()
{
    if (swap_) host_.notify(QStringLiteral("Swap Complete"), notificationBody());
}

// Needs a swap, as does destinationPrefix(): callers test swap_ before they ask for a prefix.
std::string SwapSuccessModel::sourcePrefix() const { return host_.explorerTxURL(swap_->fromChainId); }

std::string SwapSuccessModel::destinationPrefix() const
{
    return SwapOutcome::destinationPrefix(host_.explorerTxURL(swap_->toChainId), swap_->toChainId);
}

std::vector<SwapSuccessModel::HashRow> SwapSuccessModel::hashRows() const
{
    if (!swap_) return {};
    std::vector<HashRow> rows{{QStringLiteral("Transaction Hash"), text(swap_->hash),
                               text(SwapOutcome::transactionLink(sourcePrefix(), swap_->hash))}};
    if (swap_->fulfilledTxHash)
        rows.push_back({QStringLiteral("Fulfilled Hash"), text(*swap_->fulfilledTxHash),
                        text(SwapOutcome::transactionLink(destinationPrefix(), *swap_->fulfilledTxHash))});
    // Shares payoutLink() with the button, so both lead to the same place.
    if (swap_->payoutTxHash)
        rows.push_back({QStringLiteral("Payout Hash"), text(*swap_->payoutTxHash), payoutLink()});
    return rows;
}

QString SwapSuccessModel::explorerLink() const
{
    return swap_ ? text(SwapOutcome::transactionLink(sourcePrefix(), swap_->hash)) : QString();
}

QString SwapSuccessModel::payoutLink() const
{
    if (!swap_ || !swap_->payoutTxHash) return {};
    return text(SwapOutcome::transactionLink(destinationPrefix(), *swap_->payoutTxHash));
}

QString SwapSuccessModel::notificationBody() const
{
    return swap_ ? text(SwapOutcome::completedBody(*swap_)) : QString();
}

void SwapSuccessModel::swapAgain() { host_.goWhenUnlocked(QStringLiteral("/swap")); }

void SwapSuccessModel::openExplorer()
{
    if (const QString link = explorerLink(); !link.isEmpty()) host_.openLink(link);
}

void SwapSuccessModel::openPayout()
{
    if (const QString link = payoutLink(); !link.isEmpty()) host_.openLink(link);
}

} // namespace kovra
