#pragma once
// What the wallet screens' chain tests share: one kovra-standin for the program (its settings are
// the process's bundle settings, read once), waiting on the event loop, and text members.
#include <gtest/gtest.h>

#include <functional>
#include <string>

#include <QApplication>
#include <QElapsedTimer>

#include "App/AppModel.hpp"
#include "Encoding/Json.hpp"
#include "Session/AuthSession.hpp"
#include "StandinProgram.hpp"
#include "StandinServer.hpp"

namespace kovra::test {

using LocalStandin = StandinEnvironment;

// Runs the event loop until the condition holds (at most a minute: the chains answer slowly).
inline bool untilOnChain(const std::function<bool()>& condition, int limitMs = 60'000)
{
    QElapsedTimer timer;
    timer.start();
    while (!condition() && timer.elapsed() < limitMs) QApplication::processEvents(QEventLoop::AllEvents, 10);
    return condition();
}

inline std::string text(const Json& row, const char* key)
{
    const Json* value = row.find(key);
    return value && value->string() ? *value->string() : std::string();
}

// The seed's wallet signed up on the model as the sign-up makes it, unlocked, with its first EVM
// account active on the chain id ("" for the engine's default); that account.
inline WalletAccount signUpSeedWallet(AppModel& model, const std::string& chainId)
{
    const standin::Seed seed = standinSeed();
    model.hub().session()->savePassword(seed.demoWallet.password);
    model.hub().session()->finishSignUp(seed.demoWallet.phrase);
    auto wallets = model.hub().session()->accounts().wallets();
    if (!wallets || wallets->EVM.empty()) {
        ADD_FAILURE() << "the sign-up made no EVM account";
        return {};
    }
    WalletAccount account = wallets->EVM.front();
    model.shell().setState(AuthSession::State::unlocked);
    model.activeAccount().activateAccount(account.info(), chainId);
    return account;
}

} // namespace kovra::test
