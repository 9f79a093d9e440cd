// The release pool's models over the stand-in's programme routes, with single routes replaced by
// hostile answers: the overview's load and its failures, the paged history (footer, last page,
// notes, Retry), the chart's range and tab, and the newest request winning everywhere.
#include <atomic>

#include <gtest/gtest.h>

#include "ReleasePoolRig.hpp"
#include "Views/ReleasePool/ReleasePoolModel.hpp"
#include "Views/ReleasePool/SoldChartModel.hpp"
#include "Views/ReleasePool/ViewAllModel.hpp"

using namespace kovra;
using namespace kovra::test;

namespace {

// Loads are asynchronous: load() returns with its requests still out. Checks placed between load()
// and loaded() therefore look at the state in flight, and those after loaded() at the settled
// result.
class Overview : public ReleasePoolRig {
protected:
    // One flag covers both requests: tests read phases and summary straight after this, so
    // loading() must stay true until both have settled. Callers wrap it in ASSERT_TRUE so that a
    // wait that fails ends the test instead of reading half-loaded state.
    bool loaded(const ReleasePoolModel& model) { return eventually([&] { return !model.loading(); }); }
};

} // namespace

TEST_F(Overview, LoadsPhasesAndSummaryFromTheStandin)
{
    ReleasePoolModel model(host);
    // A new model already counts as loading before load() is called, so the first view shows
    // skeletons and dashes rather than an empty page.
    EXPECT_TRUE(model.loading());
    EXPECT_TRUE(model.showsSkeletons());
    EXPECT_EQ(model.totals().usd, "—");
    model.load();
    ASSERT_TRUE(loaded(model));
    ASSERT_TRUE(model.phases());
    EXPECT_EQ(model.phases()->size(), 3u);
    EXPECT_FALSE(model.phasesError());
    EXPECT_FALSE(model.summaryError());
    EXPECT_EQ(model.totals().staked, "1,250,000.50 Ulvar");
    EXPECT_EQ(model.totals().usd, "$1,234,567.89 USD");
    // The text comes in two parts, staked and rest. Joining them checks the full wording without
    // fixing where the split falls.
    EXPECT_EQ(model.progress().staked + model.progress().rest, "6,420 / 10,000 Category A User Staked");
    // Counting requests shows that one load() asks for the phases once and the summary once.
    EXPECT_EQ(requests("ulvar_listphase"), 1);
    EXPECT_EQ(requests("ulvar_getSummary"), 1);
}

TEST_F(Overview, EachRequestFailsOnItsOwnWithItsSentence)
{
    struct Row {
        std::string answer;
        QString sentence;
    };
    // The sentence depends on the status. A 500 passes the server's own message on, a 400 is
    // replaced by a sentence with its code, and a 200 whose body cannot be parsed is still a
    // failure, reported with its status.
    const std::vector<Row> rows = {
        {"500 with a message", "Something broke"},
        {"400 with a message", "Request failed (400)."},
        {"bad JSON", "Unexpected response (200)."},
    };
    for (const Row& row : rows) {
        maker.clearRoutes();
        answerWith(maker, "GET", tesmoPath + "ulvar_listphase", hostile(row.answer));
        ReleasePoolModel model(host);
        model.load();
        ASSERT_TRUE(loaded(model)) << row.answer;
        EXPECT_EQ(model.phasesError(), row.sentence) << row.answer;
        EXPECT_FALSE(model.phases()) << row.answer;
        // Skeletons end once the load settles, even with no phases to show; they do not depend on
        // the phases alone.
        EXPECT_FALSE(model.showsSkeletons()) << row.answer;
        EXPECT_FALSE(model.summaryError()) << row.answer;
        // The summary's figures still arrive, which shows that a failed phase list does not
        // discard the other request's result.
        EXPECT_EQ(model.totals().sold, "468,307.50 Ulvar") << row.answer;
    }
    // Whatever the answer, the phases stand; the summary either fails with a sentence or reads
    // as an object.
    for (const HostileAnswer& answer : hostileAnswers()) {
        maker.clearRoutes();
        answerWith(maker, "GET", tesmoPath + "ulvar_getSummary", answer);
        ReleasePoolModel model(host);
        model.load();
        ASSERT_TRUE(loaded(model)) << answer.name;
        ASSERT_TRUE(model.phases()) << answer.name;
        // Any status other than 200 must give an error and, as this model has never read a
        // summary, leave none behind. A 200 can go either way: a body that fails to parse is an
        // error, while parsed data of the wrong shape may still read as an object.
        if (answer.status != 200) {
            ASSERT_TRUE(model.summaryError()) << answer.name;
            EXPECT_FALSE(model.summaryError()->isEmpty()) << answer.name;
            EXPECT_FALSE(model.summary()) << answer.name;
        } else {
            // The order matters: summary() is dereferenced only when there is no error, since a
            // failed first load leaves it empty.
            EXPECT_TRUE(model.summaryError() ? !model.summaryError()->isEmpty() : model.summary()->isObject()) << answer.name;
        }
    }
}

TEST_F(Overview, ASummaryNeverReadShowsNoFiguresAndItsErrorTakesThePiesPlace)
{
    using Area = ReleasePoolModel::SummaryArea;
    // Gathers the three figures into one list, so a single comparison catches one figure changing
    // without the others.
    auto totals = [](const ReleasePoolModel& model) {
        const ReleasePoolTexts::Totals shown = model.totals();
        return QStringList({shown.staked, shown.sold, shown.usd});
    };
    const QStringList unread = {"—", "—", "—"};
    const QStringList read = {"1,250,000.50 Ulvar", "468,307.50 Ulvar", "$1,234,567.89 USD"};
    for (const HostileAnswer& answer : hostileAnswers()) {
        // A 200 can read as an empty summary, which shows zeros instead of dashes, so only failing
        // statuses fit the checks below.
        if (answer.status == 200) continue;
        maker.clearRoutes();
        answerWith(maker, "GET", tesmoPath + "ulvar_getSummary", answer);
        ReleasePoolModel model(host);
        EXPECT_EQ(totals(model), unread) << answer.name;
        EXPECT_EQ(model.summaryArea(), Area::placeholder) << answer.name;
        model.load();
        ASSERT_TRUE(loaded(model)) << answer.name;
        ASSERT_TRUE(model.summaryError()) << answer.name;
        EXPECT_EQ(totals(model), unread) << answer.name;
        EXPECT_EQ(model.summaryArea(), Area::error) << answer.name;
        // Retry: the placeholder while it runs, then the figures.
        maker.clearRoutes();
        model.load();
        // Checked before waiting: load() itself drops the old error, so the area goes from error
        // to placeholder at once and turns to the pie when the answer is read.
        EXPECT_EQ(model.summaryArea(), Area::placeholder) << answer.name;
        ASSERT_TRUE(loaded(model)) << answer.name;
        EXPECT_EQ(totals(model), read) << answer.name;
        EXPECT_EQ(model.summaryArea(), Area::pie) << answer.name;
    }
    // A later failure keeps the summary that was read on show, with the error below it.
    answerWith(maker, "GET", tesmoPath + "ulvar_getSummary", hostile("500 with a message"));
    ReleasePoolModel model(host);
    // show() puts a summary in place without a request, and nullopt gives no phases. The failing
    // load that follows must leave this summary standing. Its one field reads as 7.00, while the
    // sold and USD figures it lacks read as zero; dashes are kept for a summary that was never
    // read.
    model.show(std::nullopt, Json::parse(R"({"totalTokenStaked":7})"));
    model.load();
    ASSERT_TRUE(loaded(model));
    EXPECT_EQ(model.summaryError(), "Something broke");
    EXPECT_EQ(model.summaryArea(), Area::pie);
    EXPECT_EQ(totals(model), QStringList({"7.00 Ulvar", "0.00 Ulvar", "$0.00 USD"}));
}

TEST_F(Overview, ASummaryThatIsNotAnObjectReadsAsEmpty)
{
    // An array arrives where an object is expected. The model stores an empty object instead, so
    // the figures become 0.00 rather than dashes.
    maker.reply("GET", tesmoPath + "ulvar_getSummary", 200, R"({"status":"success","data":[1,2]})");
    ReleasePoolModel model(host);
    model.load();
    ASSERT_TRUE(loaded(model));
    ASSERT_TRUE(model.summary());
    EXPECT_TRUE(model.summary()->isObject());
    EXPECT_EQ(model.totals().staked, "0.00 Ulvar");
}

TEST_F(Overview, RetryClearsBothErrorsAndKeepsEarlierFigures)
{
    ReleasePoolModel model(host);
    model.load();
    ASSERT_TRUE(loaded(model));
    answerWith(maker, "GET", tesmoPath + "ulvar_getSummary", hostile("503 without a message"));
    answerWith(maker, "GET", tesmoPath + "ulvar_listphase", hostile("500 with a message"));
    model.load();
    ASSERT_TRUE(loaded(model));
    ASSERT_TRUE(model.summaryError());
    EXPECT_EQ(model.totals().staked, "1,250,000.50 Ulvar"); // the last good summary stays
    maker.clearRoutes();
    model.load();
    // These checks run before the wait, so it is load() that clears both errors, not the arrival
    // of good answers. The same checks after the wait show that the answers bring no error back.
    EXPECT_FALSE(model.summaryError());
    EXPECT_FALSE(model.phasesError());
    EXPECT_TRUE(model.loading());
    ASSERT_TRUE(loaded(model));
    EXPECT_FALSE(model.summaryError());
    EXPECT_FALSE(model.phasesError());
}

TEST_F(Overview, TheNewestLoadWins)
{
    // The first load's summary is held until the second load has settled, and says 1; the
    // second's comes at once and says 2.
    Gate gate;
    // The route's handler holds a shared pointer because an atomic cannot be copied along with it.
    // exchange(false) returns true to exactly one caller, so one request is held and later ones
    // are answered at once, even if handlers run at the same time.
    auto first = std::make_shared<std::atomic<bool>>(true);
    maker.on("GET", tesmoPath + "ulvar_getSummary", [first, wait = gate.waiter()](const httplib::Request&,
                                                                                 httplib::Response& response) {
        if (first->exchange(false)) {
            wait();
            response.set_content(R"({"status":"success","data":{"totalTokenStaked":1}})", "application/json");
            return;
        }
        response.set_content(R"({"status":"success","data":{"totalTokenStaked":2}})", "application/json");
    });
    ReleasePoolModel model(host);
    model.load();
    // The first request must be inside the handler before the second load starts. Otherwise the
    // second request could get there first and be the one held, which would swap the two answers.
    ASSERT_TRUE(gate.held(1));
    model.load();
    // This settles while the first summary is still held, so loading() follows the newest load and
    // does not wait for older requests.
    ASSERT_TRUE(loaded(model));
    EXPECT_EQ(model.totals().staked, "2.00 Ulvar");
    gate.open();
    // Without this wait the last checks could pass simply because the late answer had not come
    // yet.
    ASSERT_TRUE(poolDrained()); // whatever the first load brings back has come, and is dropped
    EXPECT_EQ(model.totals().staked, "2.00 Ulvar");
    EXPECT_FALSE(model.loading());
}

TEST_F(Overview, NavigatesOnlyWhileUnlocked)
{
    ReleasePoolModel model(host);
    model.back();
    model.openMyStakes();
    model.openMarket();
    EXPECT_EQ(host.visited, (std::vector<QString>{"/vantri", "/release-pool/my-stakes", "/p2p"}));
    // Once locked, back() and openMarket() add nothing, so the list stays at the three paths
    // visited before.
    host.setState(AuthSession::State::locked);
    model.back();
    model.openMarket();
    EXPECT_EQ(host.visited.size(), 3u);
    // The sheets still open while locked.
    model.setViewAll(ViewAllKind::sold);
    model.setShowInfo(true);
    EXPECT_EQ(model.viewAll(), ViewAllKind::sold);
    EXPECT_TRUE(model.showInfo());
}

namespace {

class History : public ReleasePoolRig {
protected:
    // The overview model is destroyed when this returns, so the history model must stand on its
    // own from then on. The caller owns it and gets it with page 1 already requested, which is why
    // tests can check the loading note first.
    std::unique_ptr<ViewAllModel> open(ViewAllKind kind)
    {
        ReleasePoolModel overview(host);
        std::unique_ptr<ViewAllModel> model(overview.history(kind));
        model->load();
        return model;
    }
    bool settled(const ViewAllModel& model) { return eventually([&] { return !model.loading(); }); }
};

} // namespace

TEST_F(History, PagesThroughTheStakeHistory)
{
    auto model = open(ViewAllKind::staked);
    EXPECT_EQ(model->note(), "Loading…");
    EXPECT_FALSE(model->canGoOn());
    ASSERT_TRUE(settled(*model));
    EXPECT_EQ(model->title(), "Ulvar Staked");
    EXPECT_EQ(lastTarget("ulvar_stakeHistory"), tesmoPath + "ulvar_stakeHistory?limit=20&page=1");
    // With 20 rows to a page, 45 records make three pages: 20, 20 and 5.
    EXPECT_EQ(model->rows().size(), 20u);
    EXPECT_FALSE(model->note());
    ASSERT_TRUE(model->showsFooter());
    EXPECT_EQ(model->footer(), "Page 1 of 3 · 45 total");
    EXPECT_FALSE(model->canGoBack());
    model->next();
    EXPECT_FALSE(model->canGoOn()); // both wait while a page loads
    ASSERT_TRUE(settled(*model));
    EXPECT_EQ(lastTarget("ulvar_stakeHistory"), tesmoPath + "ulvar_stakeHistory?limit=20&page=2");
    EXPECT_EQ(model->footer(), "Page 2 of 3 · 45 total");
    model->next();
    ASSERT_TRUE(settled(*model));
    EXPECT_EQ(model->rows().size(), 5u);
    EXPECT_FALSE(model->canGoOn());
    EXPECT_TRUE(model->canGoBack());
    // The first call leaves page 3 for page 2 and starts a load. If the second were obeyed as
    // well, the test would end on page 1.
    model->previous();
    model->previous(); // ignored while page 2 loads
    ASSERT_TRUE(settled(*model));
    EXPECT_EQ(model->page(), 2);
}

TEST_F(History, SoldTotalsOpenTheReleasedSheetWithoutAnExchange)
{
    auto model = open(ViewAllKind::sold);
    ASSERT_TRUE(settled(*model));
    EXPECT_EQ(model->title(), "Ulvar Released");
    EXPECT_EQ(lastTarget("ulvar_listRelease"), tesmoPath + "ulvar_listRelease?limit=20&page=1");
    EXPECT_EQ(model->headers(), QStringList({"DEX", "Ulvar Sold", "Reward", "USD", "Date"}));
    // The page count is rounded up: 50 records at 20 a page need three pages, the last one holding
    // 10.
    EXPECT_EQ(model->footer(), "Page 1 of 3 · 50 total");
}

TEST_F(History, MetaReadsLooselyAndTheLastPageIsCut)
{
    // data is the JSON placed in the success envelope. text is compared only when footer is true,
    // and a note of nullopt means the rows are shown with no note over them.
    struct Row {
        const char* data;
        bool footer;
        QString text;
        std::optional<QString> note;
    };
    // The footer depends on last_page alone: 3.9 is cut to 3 and the string "2" counts as 2, but
    // 1, 0, -2, "x" or no meta at all gives no footer. An unreadable total does not hide it and
    // prints as NaN. The "No records." note depends on the rows: an empty list, a missing one, or
    // data that is not an object all give it.
    const std::vector<Row> rows = {
        {R"({"data":[{}],"meta":{"total":57,"last_page":3.9}})", true, "Page 1 of 3 · 57 total", std::nullopt},
        {R"({"data":[{}],"meta":{"total":"57","last_page":"2"}})", true, "Page 1 of 2 · 57 total", std::nullopt},
        {R"({"data":[{}],"meta":{"total":"many","last_page":2}})", true, "Page 1 of 2 · NaN total", std::nullopt},
        {R"({"data":[{}],"meta":{"total":4,"last_page":1}})", false, "", std::nullopt},
        {R"({"data":[{}],"meta":{"total":4,"last_page":0}})", false, "", std::nullopt},
        {R"({"data":[{}],"meta":{"total":4,"last_page":-2}})", false, "", std::nullopt},
        {R"({"data":[{}],"meta":{"total":4,"last_page":"x"}})", false, "", std::nullopt},
        {R"({"data":[{}]})", false, "", std::nullopt},
        {R"({"data":[],"meta":{"total":0,"last_page":1}})", false, "", "No records."},
        {R"({"meta":{"total":0}})", false, "", "No records."},
        {R"([1])", false, "", "No records."},
    };
    for (const Row& row : rows) {
        maker.reply("GET", tesmoPath + "ulvar_stakeHistory", 200, std::string(R"({"status":"success","data":)") + row.data + "}");
        auto model = open(ViewAllKind::staked);
        ASSERT_TRUE(settled(*model)) << row.data;
        EXPECT_EQ(model->showsFooter(), row.footer) << row.data;
        if (row.footer) {
            EXPECT_EQ(model->footer(), row.text) << row.data;
        }
        EXPECT_EQ(model->note(), row.note) << row.data;
    }
}

TEST_F(History, AFailedPageShowsItsSentenceAndRetryLoadsItAgain)
{
    answerWith(maker, "GET", tesmoPath + "ulvar_stakeHistory", hostile("500 with a message"));
    auto model = open(ViewAllKind::staked);
    ASSERT_TRUE(settled(*model));
    EXPECT_EQ(model->note(), "Something broke");
    EXPECT_FALSE(model->showsFooter()); // page 1 has no footer: Retry is the way back
    // The same model goes through these failures one after another, so each load() must replace
    // the previous outcome and leave the rows empty.
    for (const char* name : {"bad JSON", "404 without a message", "HTML error page", "503 without a message"}) {
        answerWith(maker, "GET", tesmoPath + "ulvar_stakeHistory", hostile(name));
        model->load();
        ASSERT_TRUE(settled(*model)) << name;
        ASSERT_TRUE(model->error()) << name;
        EXPECT_FALSE(model->error()->isEmpty()) << name;
        EXPECT_TRUE(model->rows().empty()) << name;
    }
    // A page whose data is not a page has no records, and is no failure.
    answerWith(maker, "GET", tesmoPath + "ulvar_stakeHistory", hostile("wrong types"));
    model->load();
    ASSERT_TRUE(settled(*model));
    EXPECT_EQ(model->note(), "No records.");
    maker.clearRoutes();
    // Earlier loads in this test are already counted, so Retry is measured as exactly one request
    // more. It asks for page 1 again because failures do not move the page.
    const int before = requests("ulvar_stakeHistory");
    model->load(); // Retry
    ASSERT_TRUE(settled(*model));
    EXPECT_EQ(requests("ulvar_stakeHistory"), before + 1);
    EXPECT_EQ(lastTarget("ulvar_stakeHistory"), tesmoPath + "ulvar_stakeHistory?limit=20&page=1");
    EXPECT_FALSE(model->note());
    EXPECT_EQ(model->rows().size(), 20u);
}

TEST_F(History, TheNewestRequestWins)
{
    Gate gate;
    holdFirst("ulvar_stakeHistory", gate);
    auto model = open(ViewAllKind::staked);
    // Waiting here makes sure the first request is the one on hold before the routes are replaced.
    // The second then meets the new route and is answered at once.
    ASSERT_TRUE(gate.held(1));
    maker.clearRoutes();
    // The newer answer is a failure on purpose: being newest is what counts, so an older answer
    // arriving later must not replace even an error.
    maker.reply("GET", tesmoPath + "ulvar_stakeHistory", 500, R"({"status":"error","message":"Second answer"})");
    model->load(); // Retry pressed while the first is on its way
    ASSERT_TRUE(settled(*model));
    EXPECT_EQ(model->note(), "Second answer");
    gate.open();
    ASSERT_TRUE(poolDrained());
    EXPECT_EQ(model->note(), "Second answer");
    EXPECT_TRUE(model->rows().empty());
}

namespace {

class Chart : public ReleasePoolRig {
protected:
    bool settled(const SoldChartModel& model) { return eventually([&] { return !model.loading(); }); }
};

} // namespace

TEST_F(Chart, RangeChangesLoadAndTabChangesDoNot)
{
    // nullopt asks for the chart without an address, and a new model starts on the 1Y range.
    SoldChartModel model(host, std::nullopt);
    model.load();
    EXPECT_EQ(model.note()->text, "Loading chart…");
    ASSERT_TRUE(settled(model));
    EXPECT_EQ(lastTarget("ulvar_chartData"), tesmoPath + "ulvar_chartData?range=1Y");
    EXPECT_EQ(model.dates().size(), 52u);
    EXPECT_EQ(model.series().size(), 6u);
    // setRange() starts the load by itself, and the loading note returns although the 1Y figures
    // had already been read.
    model.setRange("3M");
    EXPECT_EQ(model.note()->text, "Loading chart…");
    ASSERT_TRUE(settled(model));
    EXPECT_EQ(lastTarget("ulvar_chartData"), tesmoPath + "ulvar_chartData?range=3M");
    // The key is the range, a bar and the address. With no address the part after the bar is
    // empty.
    EXPECT_EQ(model.key(), "3M|");
    const int sent = requests("ulvar_chartData");
    // A tab only chooses among series already loaded: one of the six stays visible and nothing is
    // sent. Setting the range already in force sends nothing either.
    model.setTab("RAYDIUM");
    model.setRange("3M");
    EXPECT_FALSE(model.loading());
    // Draining first means a stray request would have been counted by the time the totals are
    // compared.
    ASSERT_TRUE(poolDrained());
    EXPECT_EQ(requests("ulvar_chartData"), sent);
    EXPECT_EQ(model.visible().size(), 1u);
}

TEST_F(Chart, AUserChartAsksForTheAddressPath)
{
    const std::string address = "0xf39fd6e51aad88f6f4ce6ab8827279cfffb92266";
    // The address becomes a path segment ahead of the query and also enters the key, so two users'
    // charts on the same range have different keys. Changing the range keeps the address.
    SoldChartModel model(host, address);
    model.load();
    ASSERT_TRUE(settled(model));
    EXPECT_EQ(lastTarget("ulvar_chartData"), tesmoPath + "ulvar_chartData/" + address + "?range=1Y");
    EXPECT_EQ(model.key(), QString::fromStdString("1Y|" + address));
    model.setRange("7D");
    ASSERT_TRUE(settled(model));
    EXPECT_EQ(lastTarget("ulvar_chartData"), tesmoPath + "ulvar_chartData/" + address + "?range=7D");
}

TEST_F(Chart, FailuresAndEmptyAnswersShowNotes)
{
    struct Row {
        std::string body;
        int status;
        QString note;
        bool failure;
    };
    // The dates decide whether there is a chart: a series with a value but no dates counts as
    // empty, as does data that is not an object. Both give a plain note, while a 500 shows the
    // server's message with the failure flag set.
    const std::vector<Row> rows = {
        {R"({"status":"success","data":{"date":[],"RAYDIUM":[1]}})", 200, "No data for this range.", false},
        {R"({"status":"success","data":[1]})", 200, "No data for this range.", false},
        {R"({"status":"error","message":"Network error. Check your connection and retry."})", 500,
         "Network error. Check your connection and retry.", true},
    };
    for (const Row& row : rows) {
        maker.reply("GET", tesmoPath + "ulvar_chartData", row.status, row.body);
        SoldChartModel model(host, std::nullopt);
        model.load();
        ASSERT_TRUE(settled(model)) << row.body;
        ASSERT_TRUE(model.note()) << row.body;
        EXPECT_EQ(model.note()->text, row.note) << row.body;
        EXPECT_EQ(model.note()->failure, row.failure) << row.body;
    }
    for (const HostileAnswer& answer : hostileAnswers()) {
        // A 200 of the wrong shape may count as an empty range rather than an error, so it does
        // not belong in this check.
        if (answer.status == 200) continue;
        maker.clearRoutes();
        answerWith(maker, "GET", tesmoPath + "ulvar_chartData", answer);
        SoldChartModel model(host, std::nullopt);
        model.load();
        ASSERT_TRUE(settled(model)) << answer.name;
        ASSERT_TRUE(model.error()) << answer.name;
        EXPECT_FALSE(model.error()->isEmpty()) << answer.name;
        EXPECT_TRUE(model.dates().empty()) << answer.name;
    }
}

TEST_F(Chart, ASlowAnswerForARangeTheUserLeftIsDropped)
{
    Gate gate;
    holdFirst("ulvar_chartData", gate);
    SoldChartModel model(host, std::nullopt);
    model.load(); // 1Y, held
    // The 1Y request has to be the one on hold before the range changes, or the 3M request might
    // be held in its place.
    ASSERT_TRUE(gate.held(1));
    model.setRange("3M");
    ASSERT_TRUE(settled(model));
    EXPECT_EQ(model.range(), "3M");
    // The 1Y chart has 52 dates in the range test and 3M has 13, so this count tells which range
    // is on show.
    EXPECT_EQ(model.dates().size(), 13u);
    gate.open();
    ASSERT_TRUE(poolDrained()); // whatever the 1Y request brings back has come
    EXPECT_EQ(model.dates().size(), 13u);
    EXPECT_FALSE(model.loading());
}

TEST_F(Chart, ASlowErrorForARangeTheUserLeftIsDroppedToo)
{
    Gate gate;
    // The handler passed here supplies the answer to the held request, making the late arrival a
    // 500 instead of chart data.
    holdFirst("ulvar_chartData", gate, [](const httplib::Request&, httplib::Response& response) {
        response.status = 500;
        response.set_content(R"({"status":"error","message":"Old failure"})", "application/json");
    });
    SoldChartModel model(host, std::nullopt);
    model.load();
    ASSERT_TRUE(gate.held(1));
    model.setRange("7D");
    ASSERT_TRUE(settled(model));
    gate.open();
    ASSERT_TRUE(poolDrained());
    // A late failure must leave no error on a chart that loaded well, and the seven dates of the
    // 7D range must stay.
    EXPECT_FALSE(model.error());
    EXPECT_EQ(model.dates().size(), 7u);
}
