#include "Views/Wallet/SelectTokenModel.hpp"

#include <cstdint>

#include "Views/Wallet/WalletHost.hpp"
#include "App/RouteState.hpp"
#include "Views/Wallet/WarmTokens.hpp"
#include "Wallet/WalletEngine.hpp"

namespace kovra {

SelectTokenModel::SelectTokenModel(WalletHost& app, WarmTokens* warm, QObject* parent)
    : QObject(parent), app_(app), warm_(warm ? *warm : app.warmTokens())
{
    // Another account or network: its own list, and the answer for the previous one is dropped.
    connect(&app_, &WalletHost::engineChanged, this, &SelectTokenModel::load);
    connect(&app_, &WalletHost::publicKeyChanged, this, &SelectTokenModel::load);
    load();
}

void SelectTokenModel::load()
{
    const auto& engine = app_.engine();
    const std::string key = app_.publicKey().value_or("") + "|" + (engine ? engine->chainId() : std::string()) + "|" +
                            std::to_string(reinterpret_cast<std::uintptr_t>(engine.get()));
    if (generation_ > 0 && key == key_) return;
    key_ = key;
    const int generation = ++generation_;
    loading_ = true;
    tokens_.clear();
    emit changed();
    const std::string wallet = app_.publicKey().value_or("");
    // Without an account there is nothing to list; the placeholders stay until the user leaves.
    if (!engine || wallet.empty()) return;
    // A fresh list arrives before warm() returns; else the running load's, or a new one's, result.
    warm_.warm(engine, wallet, engine->activeNetwork(), std::nullopt, app_.portfolio(), this, [this, generation](const JsonArray& tokens) {
        if (generation != generation_) return;
        tokens_ = tokens;
        loading_ = false;
        emit changed();
    });
}

void SelectTokenModel::pick(const Json& token)
{
    if (app_.state() != AuthSession::State::unlocked) return;
    app_.go(QStringLiteral("/wallet/send"), false, {{QStringLiteral("token"), RouteState::record(token)}});
}

void SelectTokenModel::back()
{
    if (app_.state() != AuthSession::State::unlocked) return;
    app_.go(QStringLiteral("/wallet"));
}

} // namespace kovra
