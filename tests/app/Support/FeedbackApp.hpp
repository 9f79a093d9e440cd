#pragma once
// The feedback page's tests over the application and its portal host (the portfolio tests'
// application: storage, a real unlocked session, both development accounts, the first active, and
// the stand-in's portal for the program), with the survey's route, a count of its requests since
// the test began, and a page model started on it.
#include <memory>

#include "../Portal/WelcomeApp.hpp"
#include "Views/Support/FeedbackModel.hpp"

namespace kovra::test {

inline const std::string activePath = portalPath + "feedback/active";
inline const std::string submitPath = portalPath + "feedback/submit";

class FeedbackApp : public WelcomeApp {
protected:
    void TearDown() override
    {
        page.reset();
        WelcomeApp::TearDown();
    }
    // A page model over the host, started (as the page is when shown).
    FeedbackModel& open(PortalHost& host)
    {
        page = std::make_unique<FeedbackModel>(host);
        page->start();
        return *page;
    }
    FeedbackModel& open() { return open(*portalHost); }
    bool settled() const { return page->status() != FeedbackModel::Status::loading; }
    bool loaded() { return until([&] { return settled(); }); }
    int loads() const { return portalRequests("GET", "feedback/active"); }
    int submissions() const { return portalRequests("POST", "feedback/submit"); }

    std::unique_ptr<FeedbackModel> page;
};

} // namespace kovra::test
