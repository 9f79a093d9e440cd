#pragma once
// The welcome and agent-name pages' tests over the application and its portal host: the portfolio
// tests' application (storage, a real unlocked session, both development accounts, the stand-in's
// portal for the program, manual timers), started on a route of the test's choice, with counts of
// the sign-ins and of a portal route's requests since the test began.
#include "../Portfolio/PortfolioApp.hpp"

namespace kovra::test {

class WelcomeApp : public PortfolioApp {
protected:
    void SetUp() override
    {
        PortfolioApp::SetUp();
        signInsBefore = portal().signIns();
    }
    // Sign-ins (nonce requests) since the test began.
    int signIns() const { return portal().signIns() - signInsBefore; }
    int portalRequests(const std::string& method, const std::string& path, std::size_t from = 0) const
    {
        int n = 0;
        const auto log = portal().portal.requests();
        for (std::size_t i = std::max(from, logStart); i < log.size(); ++i)
            if (log[i].method == method && log[i].path == portalPath + path) ++n;
        return n;
    }
    // The account of that development key the only one and active.
    void only(const DevAccount& key, const std::string& name = "Solo") { store({evmAccount(key, name)}, 0); }
    void at(const char* path) { app->shell().go(QString::fromLatin1(path)); }
    QString path() const { return app->shell().path(); }

    // What can happen while a page's work is on its way: the wallet locks, another account
    // becomes active, the user leaves the page; and where the window should then stay.
    struct Interruption {
        const char* name;
        std::function<void()> meanwhile;
        const char* stays;
    };
    std::vector<Interruption> interruptions(const char* page, const DevAccount& other)
    {
        return {
            {"locked", [this] { app->shell().setState(AuthSession::State::locked); }, page},
            {"another account", [this, other] { app->activeAccount().activateAccount(evmAccount(other, "Other").info(), ""); }, page},
            {"the page left", [this] { at("/wallet"); }, "/wallet"},
        };
    }

    int signInsBefore = 0;
};

} // namespace kovra::test
