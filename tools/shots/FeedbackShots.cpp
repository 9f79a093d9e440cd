#include "FeedbackShots.hpp"

#include <QCoreApplication>
#include <QVBoxLayout>

#include "App/AppModel.hpp"
#include "Kit/Motion.hpp"
#include "Kit/Portal/VantriForm.hpp"
#include "Seed.hpp"
#include "ShotSteps.hpp"
#include "Views/Portal/AppPortalHost.hpp"
#include "Views/Support/FeedbackView.hpp"
#include "Views/Support/QuestionInput.hpp"

namespace kovra::shots {
namespace {

// The page in a window of its own, loading as it shows.
struct Page {
    std::unique_ptr<QWidget> window = std::make_unique<QWidget>();
    FeedbackView* view;

    Page(PortalHost& host, int height)
    {
        auto* column = new QVBoxLayout(window.get());
        column->setContentsMargins(0, 0, 0, 0);
        view = new FeedbackView(host, true, window.get());
        column->addWidget(view);
        window->resize(1100, height);
        window->show();
    }
    FeedbackModel& model() const { return view->model(); }
};

// The survey of the seed as the portal sends it to a wallet that has not answered it.
std::string freshSurvey()
{
    const Json& seeded = standin::Seed::load(KOVRA_STANDIN_SEED).portalServices.feedback;
    Json cycle = Json::emptyObject();
    // All four keys must be in the seed, because the result of find is dereferenced directly.
    for (const char* key : {"cycle_id", "title", "starts_at", "ends_at"}) cycle.set(key, *seeded.find(key));
    // These two fields turn the seeded survey into an unanswered one: the seed's own record of
    // earlier answers is not copied.
    Json data = Json::objectOf({{"cycle", cycle}, {"categories", *seeded.find("categories")}, {"already_submitted", false},
                                {"previous_submission", Json()}});
    return Json::objectOf({{"ok", true}, {"data", data}}).dump();
}

} // namespace

bool renderFeedback(AppModel& model, const QString& folder, const LocalTools& tools)
{
    // Away from the page's own route, so that the window's page does not load it too.
    model.shell().go(QStringLiteral("/wallet"));
    AppPortalHost host(model.parts());
    Motion::setAnimated(false);
    bool ok = true;
    auto save = [&](QWidget& window, const char* name) {
        tools.settle(250);
        ok &= tools.save(window, folder + "/" + name + ".png");
    };
    // Drawn before the answer arrives, after the layouts have taken in the state's texts.
    auto now = [&](QWidget& window, const char* name) {
        ok &= saveNow(window, folder + "/" + name + ".png");
    };
    // An error, an empty survey or a missing session ends the wait as well as a form does.
    auto loaded = [&](const Page& page) {
        return tools.waitFor([&] { return page.model().status() != FeedbackModel::Status::loading; }, 15'000);
    };
    const std::string survey = freshSurvey();
    {
        // Held for 2500 ms so that the page can be drawn while it waits; loaded() then lets the
        // answer land before the page goes.
        tools.control("faults", portalFault("GET", "feedback/active", 200, survey, 2500));
        Page page(host, 760);
        now(*page.window, "feedback-loading");
        loaded(page);
    }
    // The last message mentions 401 in its text while its status is 500, and its picture is filed
    // as the error, not as the missing session.
    const struct {
        const char* name;
        int status;
        const char* body;
    } panels[] = {
        {"feedback-no-session", 403, R"({"ok":false,"error":{"message":"Session expired"}})"},
        {"feedback-empty", 200, R"({"ok":true,"data":{"cycle":null,"categories":[]}})"},
        {"feedback-error", 500, R"({"ok":false,"error":{"message":"The survey service is down for maintenance (code 401)."}})"},
    };
    for (const auto& panel : panels) {
        tools.control("faults", portalFault("GET", "feedback/active", panel.status, panel.body));
        Page page(host, 760);
        loaded(page);
        save(*page.window, panel.name);
    }
    {
        // The wallet's earlier answers, as the portal keeps them.
        Page page(host, 1900);
        loaded(page);
        save(*page.window, "feedback-form-prefilled");
    }
    {
        // The same answer as for the picture before, in a window 760 high where that one was 1900.
        Page page(host, 760);
        loaded(page);
        save(*page.window, "feedback-already-submitted");
    }
    {
        tools.control("faults", portalFault("GET", "feedback/active", 200, survey));
        Page page(host, 1900);
        loaded(page);
        save(*page.window, "feedback-form");

        // Some answers, a required one left out.
        const auto& inputs = page.view->inputs();
        // The steps below reach inputs[4] and rely on the seed's order of questions: 0 and 1 are
        // scales, 2 and 3 have option cards, 4 is free text.
        if (inputs.size() < 5) return fail("the seed's survey has fewer than five questions");
        inputs[0]->scaleButtons()[3]->click();
        inputs[2]->optionCards()[0]->click();
        inputs[3]->optionCards()[1]->click();
        inputs[3]->optionCards()[3]->click();
        inputs[4]->editor()->setPlainText(QStringLiteral("Please add a weekly summary."));
        page.view->noteEditors()[0]->setPlainText(QStringLiteral("The charts are clear."));
        // inputs[1] is still unanswered. No answer to the submission is prepared yet, since this
        // click is meant to show the form's own complaint.
        page.view->submitButton()->click();
        save(*page.window, "feedback-required-missing");

        // Fills the gap, so the second click sends the form. The answer is held for 2500 ms, which
        // gives time to draw the submitting state before the submitted one.
        inputs[1]->scaleButtons()[8]->click();
        tools.control("faults", portalFault("POST", "feedback/submit", 200, R"({"ok":true,"data":{"cycle_id":12,"submitted":true}})", 2500));
        page.view->submitButton()->click();
        now(*page.window, "feedback-submitting");
        tools.waitFor([&] { return !page.model().submitting(); }, 15'000);
        save(*page.window, "feedback-submitted");
    }
    Motion::setAnimated(true);
    return ok;
}

} // namespace kovra::shots
