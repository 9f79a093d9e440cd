#pragma once
// The explorer page's tests over the application and its portal host (the portfolio tests'
// application: storage, a real unlocked session, both development accounts, the first active, and
// the stand-in's portal for the program, explorer routes included), with the page at "/explorer",
// a count of the explorer requests since the test began, and a page model on the test's clock.
#include <memory>

#include "../Portal/WelcomeApp.hpp"
#include "Views/Explorer/ExplorerModel.hpp"

namespace kovra::test {

inline const std::string explorerPath = "/api/explorer/";

class ExplorerApp : public WelcomeApp {
protected:
    using Load = ExplorerModel::Load;

    void SetUp() override
    {
        WelcomeApp::SetUp();
        portalHost->handoffs().explorerWallet.clear();
    }
    void TearDown() override
    {
        page.reset();
        WelcomeApp::TearDown();
    }
    // A page model over the host, shown.
    ExplorerModel& open(PortalHost& host)
    {
        page = std::make_unique<ExplorerModel>(host, clock);
        page->appear();
        return *page;
    }
    // The page on the application's route, "/explorer" and the fragment.
    ExplorerModel& open(const char* route = "/explorer")
    {
        at(route);
        return open(*portalHost);
    }
    bool started() { return until([&] { return page->load() != Load::loading; }); }
    bool idle()
    {
        return until([&] { return !page->overview().loading() && !page->portfolio().loading() && !page->pools().loading(); });
    }
    // Explorer requests of the path since the test began.
    int explorerRequests(const std::string& path) const
    {
        int n = 0;
        const auto log = portal().portal.requests();
        for (std::size_t i = logStart; i < log.size(); ++i)
            if (log[i].method == "GET" && log[i].path == explorerPath + path) ++n;
        return n;
    }
    // The last explorer request of the path, as sent.
    std::string lastTarget(const std::string& path) const
    {
        std::string target;
        for (const auto& logged : portal().portal.requests())
            if (logged.path == explorerPath + path) target = logged.target;
        return target;
    }
    void answer(const std::string& path, int status, const std::string& body)
    {
        portal().portal.reply("GET", explorerPath + path, status, body);
    }

    std::unique_ptr<ExplorerModel> page;
};

} // namespace kovra::test
