#include "Views/Wallet/SelectTokenModel.hpp"

#include <cstdint>

#include "App/RouteState.hpp"
#include "Views/Wallet/RecordText.hpp"
#include "Views/Wallet/SendTokenModel.hpp"
#include "Views/Wallet/WalletHost.hpp"
#include "Views/Wallet/WarmTokens.hpp"
#include "Wallet/WalletEngine.hpp"

namespace kovra {

SelectTokenModel::SelectTokenModel(WalletHost& host, WarmTokens* warm, QObject* parent)
    : QObject(parent), host_(host), warm_(warm ? *warm : host.warmTokens())
{
    // Another account or network: its own list, and the answer for the previous one is dropped.
    connect(&host_, &WalletHost::engineChanged, this, &SelectTokenModel::load);
    connect(&host_, &WalletHost::publicKeyChanged, this, &SelectTokenModel::load);
    load();
}

void SelectTokenModel::load()
{
    const auto& engine = host_.engine();
    const std::string key = host_.publicKey().value_or("") + "|" + (engine ? engine->chainId() : std::string()) + "|" +
                            std::to_string(reinterpret_cast<std::uintptr_t>(engine.get()));
    if (generation_ > 0 && key == key_) return;
    key_ = key;
    const int generation = ++generation_;
    loading_ = true;
    lists_.clear();
    groups_.clear();
    emit changed();
    const std::string wallet = host_.publicKey().value_or("");
    // Without an account there is nothing to list; the placeholders stay until the user leaves.
    if (!engine || wallet.empty()) return;

    // The engine's network first, then the account's others in the engine's order (all of them
    // unless the home was filtered to one network).
    const QString filter = host_.routeState().value(QLatin1String(networkKey)).toString();
    const Json active = engine->activeNetwork();
    std::vector<Json> networks{active};
    const bool one = filter != QLatin1String(HomePlace::allNetworks);
    if (!one) {
        for (const Json& chain : engine->chains())
            if (WalletEngine::chainIdText(chain.find("chainId")) != engine->chainId()) networks.push_back(chain);
    }
    for (const Json& network : networks) lists_.emplace_back(QString::fromStdString(RecordText::text(network, "name")), std::nullopt);
    // A fresh list arrives before warm() returns; else the running load's, or a new one's, result.
    for (std::size_t i = 0; i < networks.size(); ++i)
        warm_.warm(engine, wallet, networks[i], std::nullopt, host_.portfolio(), this,
                   [this, generation, i](const JsonArray& tokens) {
                       if (generation == generation_) arrived(i, tokens);
                   });
}

void SelectTokenModel::arrived(std::size_t index, const JsonArray& tokens)
{
    if (index >= lists_.size()) return;
    lists_[index].second = tokens;
    if (index == 0) loading_ = false;
    groups_.clear();
    for (const auto& [name, list] : lists_)
        if (list && !list->empty()) groups_.push_back({name, *list});
    emit changed();
}

JsonArray SelectTokenModel::tokens() const
{
    JsonArray out;
    for (const Group& group : groups_)
        for (const Json& token : group.tokens) out.push_back(token);
    return out;
}

void SelectTokenModel::pick(const Json& token)
{
    if (host_.state() != AuthSession::State::unlocked) return;
    // The form's back arrow returns here, to the same list.
    host_.go(QStringLiteral("/wallet/send"), false,
            {{QStringLiteral("token"), RouteState::record(token)},
             {QLatin1String(SendTokenModel::pickerKey), host_.routeState().value(QLatin1String(networkKey), QString())}});
}

void SelectTokenModel::back()
{
    if (host_.state() != AuthSession::State::unlocked) return;
    host_.go(QStringLiteral("/wallet"));
}

} // namespace kovra
