/*
 * Keeps a copy of what the route state held when the model was created and turns it into texts and
 * links; nothing is fetched or updated later. Missing or mistyped texts become empty, and
 * isComplete() tells the view whether enough is there to show a result.
 */
#include "Views/Wallet/TransferCompleteModel.hpp"

#include "Views/Wallet/WalletHost.hpp"
#include "App/RouteState.hpp"
#include "Encoding/Units.hpp"
#include "Views/Wallet/RecordText.hpp"
#include "Wallet/WalletTokens.hpp"

namespace kovra {
namespace {

// The type is checked because QVariant::toString() would also turn a number or a bool into text;
// such a value counts as missing here.
QString stateText(const QVariantMap& state, const char* key)
{
    const QVariant value = state.value(QLatin1String(key));
    return value.typeId() == QMetaType::QString ? value.toString() : QString();
}

QString text(const std::string& value) { return QString::fromStdString(value); }

} // namespace

TransferCompleteModel::TransferCompleteModel(WalletHost& host, QObject* parent) : QObject(parent), host_(host)
{
    const QVariantMap state = host_.routeState();
    hash_ = stateText(state, "hash");
    recipient_ = stateText(state, "recipient");
    amount_ = stateText(state, "amount");
    explorer_ = stateText(state, "explorerUri");
    accountCreation_ = stateText(state, "accountCreation");
    totalCost_ = stateText(state, "totalCost");
    token_ = RouteState::record(state, QStringLiteral("token"));
    const QVariant pending = state.value(QStringLiteral("pending"));
    // Only a real bool counts: the string "true" leaves pending_ false, though QVariant would
    // convert it.
    pending_ = pending.typeId() == QMetaType::Bool && pending.toBool();
}

bool TransferCompleteModel::isComplete() const
{
    // The explorer base, the two costs and the pending flag may be absent; the page can do without
    // them.
    return !hash_.isEmpty() && !recipient_.isEmpty() && !amount_.isEmpty() && token_.has_value();
}

QString TransferCompleteModel::title() const
{
    return pending_ ? QStringLiteral("Transfer Pending") : QStringLiteral("Transfer Complete");
}

QString TransferCompleteModel::note() const
{
    if (!pending_) return {};
    return QStringLiteral("The transfer was sent, but the network has not confirmed it yet. It can take a few minutes: "
                          "check the Activity tab or the explorer before sending again.");
}

QString TransferCompleteModel::amountText() const
{
    // The amount is shown as handed over, digits untouched: "0.500000" and the symbol "ETH" give
    // "0.500000 ETH".
    return amount_ + QLatin1Char(' ') + (token_ ? RecordText::qtext(*token_, "symbol") : QString());
}

QString TransferCompleteModel::approxValue() const
{
    const double amount = Units::toDouble(amount_.toStdString());
    // Without a token the rate is 0, which also avoids reading through an empty optional.
    const double rate = token_ ? WalletTokens::toDouble(token_->find("usdRate")) : 0;
    return text(WalletTokens::usdWorth(amount, rate, true));
}

QString TransferCompleteModel::recipientShort() const
{
    return text(WalletTokens::truncate(recipient_.toStdString(), 12, 8));
}

QString TransferCompleteModel::hashShort() const
{
    return text(WalletTokens::truncate(hash_.toStdString(), 12, 10));
}

QString TransferCompleteModel::recipientExplorerURL() const
{
    return text(WalletTokens::addressExplorerURL(explorer_.toStdString(), recipient_.toStdString()));
}

QString TransferCompleteModel::hashExplorerURL() const
{
    return text(WalletTokens::transactionExplorerURL(explorer_.toStdString(), hash_.toStdString()));
}

QString TransferCompleteModel::explorerButtonURL() const
{
    // Base and hash are joined with nothing between them, so the base must already end with its
    // own separator. Either one alone gives no link.
    if (explorer_.isEmpty() || hash_.isEmpty()) return {};
    const QString joined = explorer_ + hash_;
    // Stored networks and remote data name the base: only a web link is ever opened.
    return WalletTokens::isWebLink(joined.toStdString()) ? joined : QString();
}

void TransferCompleteModel::openExplorer()
{
    const QString url = explorerButtonURL();
    if (!url.isEmpty() && openLink) openLink(url);
}

void TransferCompleteModel::back()
{
    // In any other session state the click is dropped and the route stays as it is.
    if (host_.state() != AuthSession::State::unlocked) return;
    host_.go(QStringLiteral("/wallet"));
}

} // namespace kovra
