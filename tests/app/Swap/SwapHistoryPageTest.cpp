// The swap history page: its model over a scripted engine (paging, the account it belongs to,
// answers overtaken by an account change, the export and its alerts), over the real engine and
// the stand-in's seeded history (with hostile answers in place of the history route), and the
// real widgets offscreen.
#include <algorithm>
#include <set>

#include <gtest/gtest.h>

#include <QLabel>
#include <QPointer>
#include <QSignalSpy>
#include <QTest>

#include "EngineHost.hpp"
#include "StandinServer.hpp"
#include "SwapRig.hpp"
#include "TestSupport.hpp"
#include "Encoding/ISO8601.hpp"
#include "Kit/Button.hpp"
#include "Kit/PageKit.hpp"
#include "Network/HTTPClient.hpp"
#include "Views/Swap/SwapHistoryModel.hpp"
#include "Views/Swap/SwapHistoryView.hpp"

using namespace kovra;
using namespace kovra::test;

namespace {

const std::string kHistoryPath = "/api/v2/debridge-swap/ulvar_getDeBridgeSwapHistory";
const std::string kOther = "0x2222222222222222222222222222222222222222";

// `count` swaps, a minute apart, newest first; ids from `first` on.
JsonArray swaps(int count, int first = 1, std::string_view symbol = "ETH")
{
    JsonArray out;
    for (int i = 0; i < count; ++i)
        out.push_back(Json::objectOf({{"Id", Json(first + i)},
                                      {"TxHash", Json("0x" + std::to_string(first + i))},
                                      {"SrcTokenSymbol", Json(std::string(symbol))},
                                      {"SrcChainId", Json(1)},
                                      {"Status", Json(1)},
                                      {"CreatedAt", Json(ISO8601::fractional(1'800'000'000'000LL - 60'000LL * (first + i)))}}));
    return out;
}

std::vector<int64_t> ids(const JsonArray& records)
{
    std::vector<int64_t> out;
    for (const Json& record : records) out.push_back(record.find("Id")->exactInt64().value_or(-1));
    return out;
}

class SwapHistoryPage : public SwapRig {
protected:
    std::unique_ptr<SwapHistoryModel> page()
    {
        return std::make_unique<SwapHistoryModel>(host, clock);
    }
    // The page in `window`, with its first page and pictures drawn.
    SwapHistoryView* shownView(QWidget& window)
    {
        window.resize(1100, 900);
        auto* view = new SwapHistoryView(new SwapHistoryModel(host, clock), &window);
        window.show();
        EXPECT_TRUE(eventually([&] { return !view->model().loading() && !view->model().loadingPictures(); }));
        settle();
        return view;
    }
    std::vector<std::string> requests()
    {
        std::lock_guard lock(host.mutex);
        return host.historyRequests;
    }
    // Switches the active account to one whose history is `records`.
    void switchAccount(const std::string& address, JsonArray records)
    {
        {
            std::lock_guard lock(host.mutex);
            host.historyWallet = address;
            host.histories[address] = std::move(records);
        }
        host.key = QString::fromStdString(address);
        emit host.publicKeyChanged();
    }

    ManualClock clock{Clock::WallTime(std::chrono::seconds(1'800'000'000))};
};

TEST_F(SwapHistoryPage, WithoutAnEVMAccountItIsEmptyAndAsksNothing)
{
    host.historyWallet.clear();
    auto model = page();
    ASSERT_TRUE(eventually([&] { return !model->loading(); }));
    EXPECT_TRUE(model->items().empty());
    EXPECT_FALSE(model->hasMore());
    EXPECT_TRUE(requests().empty());
}

TEST_F(SwapHistoryPage, LoadMoreAppendsTheNextPageUntilTheEnd)
{
    host.historyRecords = swaps(25);
    host.historyGate.close();
    auto model = page();
    EXPECT_TRUE(model->loading());
    host.historyGate.open();
    ASSERT_TRUE(eventually([&] { return !model->loading(); }));
    EXPECT_EQ(model->items().size(), 20u);
    EXPECT_EQ(model->total(), 25);
    EXPECT_EQ(model->page(), 1);
    ASSERT_TRUE(model->hasMore());
    EXPECT_EQ(model->loadMoreTitle(), "Load More");

    host.historyGate.close();
    model->loadMore();
    EXPECT_TRUE(model->loadingMore());
    EXPECT_EQ(model->loadMoreTitle(), "Loading...");
    model->loadMore(); // blocked while the first runs
    host.historyGate.open();
    ASSERT_TRUE(eventually([&] { return !model->loadingMore(); }));
    EXPECT_EQ(model->items().size(), 25u);
    EXPECT_EQ(model->page(), 2);
    EXPECT_EQ(model->total(), 25);
    EXPECT_FALSE(model->hasMore());
    EXPECT_EQ(requests(), (std::vector<std::string>{host.historyWallet + ":1", host.historyWallet + ":2"}));
    std::vector<int64_t> expected(25);
    for (int i = 0; i < 25; ++i) expected[static_cast<std::size_t>(i)] = i + 1;
    EXPECT_EQ(ids(model->items()), expected);
}

TEST_F(SwapHistoryPage, EachAnswersTotalReplacesTheLast)
{
    // While the backend holds further pages the engine reports more than it has merged so far.
    host.historyRecords = swaps(45);
    host.historyTotal = 21;
    auto model = page();
    ASSERT_TRUE(eventually([&] { return !model->loading(); }));
    EXPECT_EQ(model->total(), 21);
    host.historyTotal = 41;
    model->loadMore();
    ASSERT_TRUE(eventually([&] { return model->page() == 2; }));
    EXPECT_EQ(model->items().size(), 40u);
    EXPECT_EQ(model->total(), 41);
    EXPECT_TRUE(model->hasMore()); // the third page stays in reach
    host.historyTotal = 45;
    model->loadMore();
    ASSERT_TRUE(eventually([&] { return model->page() == 3; }));
    EXPECT_EQ(model->items().size(), 45u);
    EXPECT_FALSE(model->hasMore());

    // A page that brings nothing ends the list rather than offering it again.
    host.historyRecords = swaps(20);
    host.historyTotal = 99;
    auto stuck = page();
    ASSERT_TRUE(eventually([&] { return !stuck->loading(); }));
    stuck->loadMore();
    ASSERT_TRUE(eventually([&] { return stuck->page() == 2; }));
    EXPECT_EQ(stuck->items().size(), 20u);
    EXPECT_FALSE(stuck->hasMore());
}

TEST_F(SwapHistoryPage, AnswersForAnEarlierAccountAreDropped)
{
    host.historyRecords = swaps(3);
    host.historyGate.close();
    auto model = page();
    switchAccount(kOther, swaps(2, 100));
    host.historyGate.open();
    ASSERT_TRUE(eventually([&] { return !model->loading(); }));
    settle();
    EXPECT_EQ(model->wallet(), kOther);
    EXPECT_EQ(ids(model->items()), (std::vector<int64_t>{100, 101}));

    // A further page started for one account never lands in the next one's list.
    switchAccount("0x4444444444444444444444444444444444444444", swaps(25, 200));
    ASSERT_TRUE(eventually([&] { return !model->loading() && model->items().size() == 20; }));
    host.historyGate.close();
    model->loadMore();
    switchAccount("0x3333333333333333333333333333333333333333", swaps(1, 300));
    host.historyGate.open();
    ASSERT_TRUE(eventually([&] { return !model->loading(); }));
    settle();
    EXPECT_EQ(ids(model->items()), (std::vector<int64_t>{300}));
    EXPECT_EQ(model->page(), 1);
    EXPECT_FALSE(model->loadingMore());

    // An account change to none at all shows the empty state.
    switchAccount("", {});
    ASSERT_TRUE(eventually([&] { return !model->loading(); }));
    EXPECT_TRUE(model->items().empty());
}

TEST_F(SwapHistoryPage, ARefreshDropsTheStepUnderWay)
{
    host.historyRecords = swaps(45);
    auto model = page();
    ASSERT_TRUE(eventually([&] { return !model->loading(); }));
    host.historyGate.close();
    model->loadMore();
    // The same account loaded again: a new walk, which the old step's page must not join.
    model->load();
    host.historyGate.open();
    ASSERT_TRUE(eventually([&] { return !model->loading(); }));
    settle();
    EXPECT_EQ(model->page(), 1);
    EXPECT_FALSE(model->loadingMore());
    EXPECT_EQ(ids(model->items()).back(), 20);
    model->loadMore();
    ASSERT_TRUE(eventually([&] { return model->page() == 2; }));
    EXPECT_EQ(model->items().size(), 40u);
    EXPECT_EQ(ids(model->items())[20], 21);
}

TEST_F(SwapHistoryPage, ExportWritesTheLoadedRecordsAndSaysWhatHappened)
{
    auto model = page();
    bool asked = false;
    model->chooseExportFile = [&](const QString&) -> std::optional<QString> {
        asked = true;
        return std::nullopt;
    };
    // Nothing loaded: "No Swaps" and no dialog.
    host.historyRecords.clear();
    model->load();
    ASSERT_TRUE(eventually([&] { return !model->loading(); }));
    model->exportCSV();
    EXPECT_FALSE(asked);
    EXPECT_EQ(host.alerts, (std::vector<QString>{"No Swaps|There is no swap history to export."}));

    host.alerts.clear();
    host.historyRecords = swaps(25, 1, "=HYPERLINK(\"x\")");
    model->load();
    ASSERT_TRUE(eventually([&] { return !model->loading(); }));
    // Cancelled: nothing written, nothing said.
    model->exportCSV();
    EXPECT_TRUE(asked);
    settle();
    EXPECT_TRUE(host.alerts.empty());

    TempDir dir;
    QString proposed;
    const auto target = dir.path() / "out.csv";
    model->chooseExportFile = [&](const QString& name) -> std::optional<QString> {
        proposed = name;
        return QString::fromStdString(target.string());
    };
    model->exportCSV();
    ASSERT_TRUE(eventually([&] { return !host.alerts.empty(); }));
    EXPECT_EQ(proposed, "swap-history.csv");
    EXPECT_EQ(host.alerts.back(), "Export Complete|Swap history CSV saved.");
    const std::string text = readFile(target);
    EXPECT_EQ(text, SwapHistoryRules::csv(model->items())); // the first page only: what is loaded
    EXPECT_EQ(std::count(text.begin(), text.end(), '\n'), 21);
    EXPECT_NE(text.find(R"c("'=HYPERLINK(""x"")")c"), std::string::npos);

    // A write that fails even for root (a file where a folder must be) says why and keeps the file.
    writeFile(dir.path() / "plain", "keep");
    model->chooseExportFile = [&](const QString&) -> std::optional<QString> {
        return QString::fromStdString((dir.path() / "plain" / "swap-history.csv").string());
    };
    host.alerts.clear();
    model->exportCSV();
    ASSERT_TRUE(eventually([&] { return !host.alerts.empty(); }));
    EXPECT_EQ(host.alerts.back(),
              "Export Failed|The CSV could not be saved: Could not save swap-history.csv: Not a directory");
    EXPECT_EQ(readFile(dir.path() / "plain"), "keep");
    EXPECT_FALSE(model->exporting());
}

// The real engine over the stand-in's maker service holding `seed`.
struct StandinEngine {
    StandinEngine(FakeSwapHost& host, const Clock& clock, standin::Seed seed)
        : state(std::move(seed), clock), maker(state, "maker"), swap([this, &clock] {
              SwapEndpoints endpoints{maker.url(), {}};
              endpoints.debridge = "http://127.0.0.1:9";
              return std::make_shared<SwapService>(endpoints, nullptr, std::make_shared<URLSession>(), clock);
          }()),
          engine(host, swap)
    {
    }
    standin::State state;
    StandinServer maker;
    std::shared_ptr<SwapService> swap;
    EngineHost engine;
};

// The real engine over the stand-in's seeded history of the local wallet.
class SwapHistoryOverStandin : public SwapHistoryPage {
protected:
    explicit SwapHistoryOverStandin(standin::Seed seed = standinSeed()) : remote_(host, clock, std::move(seed)) {}
    void SetUp() override
    {
        SwapHistoryPage::SetUp();
        host.historyWallet = "0xf39Fd6e51aad88F6F4ce6aB8827279cffFb92266";
    }
    std::unique_ptr<SwapHistoryModel> enginePage()
    {
        auto model = std::make_unique<SwapHistoryModel>(engine, clock);
        EXPECT_TRUE(eventually([&] { return !model->loading(); }));
        return model;
    }

    StandinEngine remote_;
    StandinServer& maker = remote_.maker;
    EngineHost& engine = remote_.engine;
};

TEST_F(SwapHistoryOverStandin, TheSeededHistoryPagesAndGroupsByDay)
{
    auto model = enginePage();
    EXPECT_EQ(model->items().size(), 20u);
    EXPECT_EQ(model->total(), 25);
    const auto groups = model->groups();
    ASSERT_GE(groups.size(), 3u);
    EXPECT_EQ(groups[0].label, "Today");
    EXPECT_EQ(groups[0].records, (std::vector<std::size_t>{0, 1, 2, 3}));
    EXPECT_EQ(groups[1].label, "Yesterday");
    EXPECT_EQ(model->relativeTime(0), "5m ago");
    EXPECT_EQ(model->card(0).status.label, "Pending");

    model->loadMore();
    ASSERT_TRUE(eventually([&] { return model->page() == 2; }));
    EXPECT_EQ(model->items().size(), 25u);
    EXPECT_FALSE(model->hasMore());
    // A seeded swap fulfilled on BNB Chain, whose explorer the engine has not cached.
    const auto& items = model->items();
    const auto found = std::find_if(items.begin(), items.end(), [](const Json& item) { return *item.find("Id") == Json(17); });
    ASSERT_NE(found, items.end());
    const auto card = model->card(static_cast<std::size_t>(found - items.begin()));
    EXPECT_EQ(card.hashLabel, "Destination Tx");
    EXPECT_EQ(card.source.amount, "0.5000");
    EXPECT_EQ(card.explorerLink, "https://bscscan.com/tx/0x5858585858585858585858585858585858585858585858585858585858585858");
    EXPECT_EQ(card.copyExplorerLink, "");
    EXPECT_EQ(card.sourceLine, "Source tx: 0x575757...575757");
}

TEST_F(SwapHistoryOverStandin, HostileAnswersLeaveAnEmptyPage)
{
    for (const HostileAnswer& answer : hostileAnswers()) {
        answerWith(maker, "GET", kHistoryPath, answer);
        auto model = enginePage();
        EXPECT_FALSE(model->loading()) << answer.name;
        EXPECT_TRUE(model->items().empty()) << answer.name;
        EXPECT_FALSE(model->hasMore()) << answer.name;
    }
}

// The stand-in's seed with `extra` more swaps of the local wallet, older than the seeded ones.
standin::Seed seedWithSwaps(int extra)
{
    standin::Seed seed = standinSeed();
    JsonArray rows;
    // The backend lists its rows last first: the oldest come first.
    for (int i = extra - 1; i >= 0; --i) {
        const std::string n = std::to_string(i);
        rows.push_back(Json::objectOf({{"Id", Json(10'000 + i)},
                                       {"OrderId", Json("0xorder" + n)},
                                       {"TxHash", Json("0xhash" + n)},
                                       {"SrcChainId", Json(1)},
                                       {"DstChainId", Json(56)},
                                       {"SrcTokenSymbol", Json("ETH")},
                                       {"DstTokenSymbol", Json("USDT")},
                                       {"SrcAmount", Json("0.1")},
                                       {"DstEstimatedAmount", Json("300")},
                                       {"SourceAddress", Json("0xf39fd6e51aad88f6f4ce6ab8827279cfffb92266")},
                                       {"Status", Json(1)},
                                       {"CreatedAt", Json(ISO8601::fractional(1'700'000'000'000LL - 3'600'000LL * i))}}));
    }
    for (Json& row : seed.swapBackend.history) rows.push_back(std::move(row));
    seed.swapBackend.history = std::move(rows);
    return seed;
}

// More than a thousand swaps on the backend, paged through the real engine.
class LongSwapHistory : public SwapHistoryOverStandin {
protected:
    LongSwapHistory() : SwapHistoryOverStandin(seedWithSwaps(1'000)) {}
    // The pages the backend was asked for, in order.
    std::vector<int64_t> pagesAsked() const
    {
        std::vector<int64_t> pages;
        for (const auto& request : maker.requests()) {
            if (request.path != kHistoryPath) continue;
            const auto at = request.target.find("page=");
            pages.push_back(at == std::string::npos ? 0 : std::stoll(request.target.substr(at + 5)));
        }
        return pages;
    }
};

// Each "Load More" asks the backend for the next page alone and adds its records with one signal
// of the list, until every one of the 1,025 swaps is shown and "Load More" is gone.
TEST_F(LongSwapHistory, EachStepAsksForOnePageUntilEverySwapIsShown)
{
    SwapHistoryModel model(engine, clock);
    ASSERT_TRUE(eventually([&] { return !model.loading(); }));
    EXPECT_EQ(model.items().size(), 20u);
    EXPECT_EQ(model.total(), 1'025);
    EXPECT_EQ(pagesAsked(), std::vector<int64_t>{1});
    QSignalSpy changed(&model, &SwapHistoryModel::changed);
    QSignalSpy appended(&model, &SwapHistoryModel::appended);
    while (model.hasMore()) {
        const int64_t next = model.page() + 1;
        ASSERT_LE(next, 60);
        model.loadMore();
        ASSERT_TRUE(eventually([&] { return model.page() == next; })) << next;
        const auto asked = pagesAsked();
        ASSERT_EQ(asked.size(), static_cast<std::size_t>(next));
        EXPECT_EQ(asked.back(), next);
        ASSERT_EQ(appended.size(), next - 1);
        EXPECT_EQ(appended.back().at(0).value<std::size_t>(), static_cast<std::size_t>(20 * (next - 1)));
    }
    settle();
    EXPECT_EQ(changed.size(), 0);
    EXPECT_EQ(model.page(), 52);
    EXPECT_EQ(model.items().size(), 1'025u);
    EXPECT_EQ(model.total(), 1'025);
    std::set<std::string> distinct;
    for (const Json& item : model.items()) distinct.insert(item.find("Id")->dump());
    EXPECT_EQ(distinct.size(), 1'025u);
    EXPECT_EQ(*model.items().back().find("OrderId")->string(), "0xorder999");
}

TEST_F(SwapHistoryPage, TheViewLoadsMoreAndExports)
{
    auto window = std::make_unique<QWidget>();
    window->resize(1100, 900);
    host.historyRecords = swaps(25);
    host.historyRecords[0].set("FulfilledTxHash", Json("0xfeed"));
    host.historyRecords[0].set("DstChainId", Json(1));
    auto* view = new SwapHistoryView(new SwapHistoryModel(host, clock), window.get());
    window->show();
    // The list is drawn again when the pictures come: the button is looked up after that.
    ASSERT_TRUE(eventually([&] { return !view->model().loading() && !view->model().loadingPictures(); }));
    settle();
    auto cards = [&] { return view->findChildren<GlassFrame*>(QStringLiteral("swapCard")).size(); };
    EXPECT_EQ(cards(), 20);
    auto* more = view->findChild<Button*>(QStringLiteral("loadMore"));
    ASSERT_NE(more, nullptr);
    EXPECT_EQ(more->text(), "Load More");
    QTest::mouseClick(more, Qt::LeftButton);
    ASSERT_TRUE(eventually([&] { return view->model().page() == 2 && !view->model().loadingPictures(); }));
    settle();
    EXPECT_EQ(cards(), 25);
    EXPECT_EQ(view->findChild<Button*>(QStringLiteral("loadMore")), nullptr);
    bool sourceLine = false;
    for (QLabel* label : view->findChildren<QLabel*>())
        sourceLine |= label->isVisibleTo(window.get()) && label->text() == "Source tx: 0x1";
    EXPECT_TRUE(sourceLine);

    TempDir dir;
    const auto target = dir.path() / "swaps.csv";
    view->model().chooseExportFile = [&](const QString&) -> std::optional<QString> {
        return QString::fromStdString(target.string());
    };
    Button* exportButton = nullptr;
    for (Button* button : view->findChildren<Button*>())
        if (button->text() == "Export CSV") exportButton = button;
    ASSERT_NE(exportButton, nullptr);
    QTest::mouseClick(exportButton, Qt::LeftButton);
    ASSERT_TRUE(eventually([&] { return !host.alerts.empty(); }));
    EXPECT_EQ(host.alerts.back(), "Export Complete|Swap history CSV saved.");
    const std::string text = readFile(target);
    EXPECT_EQ(std::count(text.begin(), text.end(), '\n'), 26);
}

// A "Load More" step keeps every card already drawn where it was and adds the new ones, to the
// day group they belong to or a group of their own.
TEST_F(SwapHistoryPage, AStepKeepsTheCardsDrawnAndAddsTheNewOnes)
{
    host.historyRecords = swaps(45);
    // From the 31st on, two days old.
    for (std::size_t i = 30; i < 45; ++i)
        host.historyRecords[i].set("CreatedAt", Json(ISO8601::fractional(1'800'000'000'000LL - 2 * 86'400'000LL - 60'000LL * static_cast<int64_t>(i))));
    auto window = std::make_unique<QWidget>();
    SwapHistoryView* view = shownView(*window);
    // The cards from the top down, and the group labels in order.
    auto cards = [&] {
        QList<GlassFrame*> all = view->findChildren<GlassFrame*>(QStringLiteral("swapCard"));
        std::sort(all.begin(), all.end(), [&](QWidget* a, QWidget* b) { return a->mapTo(view, QPoint()).y() < b->mapTo(view, QPoint()).y(); });
        return all;
    };
    auto labels = [&] {
        std::vector<std::pair<int, QString>> found;
        for (QWidget* group : view->findChildren<QWidget*>(QStringLiteral("swapGroup")))
            if (auto* label = group->findChild<QLabel*>(QString(), Qt::FindDirectChildrenOnly))
                found.emplace_back(group->mapTo(view, QPoint()).y(), label->text());
        std::sort(found.begin(), found.end());
        std::vector<QString> texts;
        for (const auto& [y, text] : found) texts.push_back(text);
        return texts;
    };
    const QList<GlassFrame*> before = cards();
    ASSERT_EQ(before.size(), 20);
    std::vector<QPointer<GlassFrame>> kept(before.begin(), before.end());
    std::vector<int> places;
    for (GlassFrame* card : before) places.push_back(card->mapTo(view, QPoint()).y());
    EXPECT_EQ(labels(), std::vector<QString>{"Today"});

    QSignalSpy changed(&view->model(), &SwapHistoryModel::changed);
    auto* more = view->findChild<Button*>(QStringLiteral("loadMore"));
    ASSERT_NE(more, nullptr);
    QTest::mouseClick(more, Qt::LeftButton);
    EXPECT_EQ(more->text(), "Loading...");
    EXPECT_FALSE(more->isEnabled());
    ASSERT_TRUE(eventually([&] { return view->model().page() == 2; }));
    settle();
    const QList<GlassFrame*> after = cards();
    ASSERT_EQ(after.size(), 40);
    for (std::size_t i = 0; i < kept.size(); ++i) {
        ASSERT_FALSE(kept[i].isNull()) << i;
        EXPECT_EQ(after[static_cast<int>(i)], kept[i].data()) << i;
        EXPECT_EQ(kept[i]->mapTo(view, QPoint()).y(), places[i]) << i;
    }
    EXPECT_EQ(labels(), (std::vector<QString>{"Today", "2 days ago"}));
    EXPECT_EQ(view->findChild<Button*>(QStringLiteral("loadMore")), more);
    EXPECT_EQ(more->text(), "Load More");
    EXPECT_TRUE(more->isEnabled());

    QTest::mouseClick(more, Qt::LeftButton);
    ASSERT_TRUE(eventually([&] { return view->model().page() == 3; }));
    settle();
    const QList<GlassFrame*> last = cards();
    ASSERT_EQ(last.size(), 45);
    for (int i = 0; i < 40; ++i) EXPECT_EQ(last[i], after[i]) << i;
    EXPECT_EQ(labels(), (std::vector<QString>{"Today", "2 days ago"}));
    EXPECT_EQ(view->findChild<Button*>(QStringLiteral("loadMore")), nullptr);
    EXPECT_EQ(changed.size(), 0);
}

// The moves, resizes and layout passes that reach a set of widgets.
class LayoutWatch : public QObject {
public:
    int seen = 0;
    void watch(QWidget* widget)
    {
        widget->installEventFilter(this);
        for (QWidget* inner : widget->findChildren<QWidget*>()) inner->installEventFilter(this);
    }

protected:
    bool eventFilter(QObject*, QEvent* event) override
    {
        const QEvent::Type type = event->type();
        seen += type == QEvent::Move || type == QEvent::Resize || type == QEvent::LayoutRequest;
        return false;
    }
};

// A step lays out only the cards it brings: none drawn before is moved, resized or laid out again,
// in its own group or an earlier one, though the page below the window grows; the new cards stand
// below them, each reachable with Tab through its explorer button.
TEST_F(SwapHistoryPage, AStepLaysOutOnlyTheCardsItBrings)
{
    host.historyRecords = swaps(60);
    // Three days of swaps, so that the step adds to the last group and opens another; hashes of the
    // same characters, so that no new card widens the lined-up columns (which moves every card).
    std::string hash = "0123456789abcdef";
    for (std::size_t i = 0; i < 60; ++i) {
        std::next_permutation(hash.begin(), hash.end());
        host.historyRecords[i].set("TxHash", Json("0x" + hash));
        if (i >= 10)
            host.historyRecords[i].set("CreatedAt", Json(ISO8601::fractional(1'800'000'000'000LL - (i < 30 ? 1 : 3) * 86'400'000LL - 60'000LL * static_cast<int64_t>(i))));
    }
    auto window = std::make_unique<QWidget>();
    SwapHistoryView* view = shownView(*window);
    const QList<GlassFrame*> before = view->findChildren<GlassFrame*>(QStringLiteral("swapCard"));
    ASSERT_EQ(before.size(), 20);
    LayoutWatch watch;
    int lowest = 0;
    for (GlassFrame* card : before) {
        watch.watch(card);
        lowest = std::max(lowest, card->mapTo(view, QPoint(0, card->height())).y());
    }

    auto* more = view->findChild<Button*>(QStringLiteral("loadMore"));
    ASSERT_NE(more, nullptr);
    QTest::mouseClick(more, Qt::LeftButton);
    ASSERT_TRUE(eventually([&] { return view->model().page() == 2; }));
    settle();
    EXPECT_EQ(watch.seen, 0);
    const QList<GlassFrame*> after = view->findChildren<GlassFrame*>(QStringLiteral("swapCard"));
    ASSERT_EQ(after.size(), 40);
    for (GlassFrame* card : after) {
        if (before.contains(card)) continue;
        EXPECT_TRUE(card->isVisibleTo(window.get()));
        EXPECT_GT(card->mapTo(view, QPoint()).y(), lowest);
        EXPECT_EQ(card->height(), before.front()->height());
        auto* explorer = card->findChild<Button*>();
        ASSERT_NE(explorer, nullptr);
        EXPECT_EQ(explorer->text(), "View on Explorer");
        EXPECT_TRUE(explorer->isVisibleTo(window.get()));
        EXPECT_NE(explorer->focusPolicy() & Qt::TabFocus, 0);
    }
}

} // namespace

// Each card draws its tokens as the swap catalogue has them, and its amount, hash, status and
// explorer columns stand at the same place in every card, whatever their texts' lengths and
// whether a card has a hash at all.
TEST_F(SwapHistoryPage, CardsDrawTheCataloguesIconsAndLineUpTheirColumns)
{
    const std::string usdt = "0x55d398326f99059ff775485246999027b3197955";
    {
        std::lock_guard lock(host.mutex);
        SwapNetwork bsc = network(56, "BNB Chain", "BNB");
        bsc.logoURI = "https://logos.invalid/bnb.png";
        host.networks = {network(1, "Ethereum", "ETH"), bsc};
        SwapToken tether = token("USDT", 18, usdt);
        tether.logoURI = "https://logos.invalid/usdt.png";
        host.tokens[56] = {token("BNB", 18, "", true), tether};
    }
    host.historyRecords = swaps(3);
    host.historyRecords[0].set("SrcAmount", Json("123456.789"));
    host.historyRecords[0].set("DstChainId", Json(56));
    host.historyRecords[0].set("DstTokenSymbol", Json("USDT"));
    host.historyRecords[0].set("DstTokenAddress", Json(usdt));
    host.historyRecords[0].set("DstNetworkSymbol", Json("BSC"));
    host.historyRecords[1].set("TxHash", Json());
    host.historyRecords[2].set("Status", Json(3));

    auto window = std::make_unique<QWidget>();
    window->resize(1100, 900);
    auto* view = new SwapHistoryView(new SwapHistoryModel(host, clock), window.get());
    window->show();
    ASSERT_TRUE(eventually([&] { return view->model().icon(0, true).token.logoURI == std::optional<std::string>("https://logos.invalid/usdt.png"); }));
    const SwapSelection drawn = view->model().icon(0, true);
    EXPECT_EQ(drawn.network.symbol, "BNB");
    EXPECT_EQ(drawn.network.logoURI, std::optional<std::string>("https://logos.invalid/bnb.png"));
    settle();

    const auto cards = view->findChildren<GlassFrame*>(QStringLiteral("swapCard"));
    ASSERT_EQ(cards.size(), 3);
    for (const char* name : {"amountColumn", "hashColumn", "statusColumn", "explorerColumn"}) {
        std::vector<QRect> places;
        for (GlassFrame* card : cards) {
            auto* box = card->findChild<QWidget*>(QString::fromLatin1(name));
            ASSERT_NE(box, nullptr) << name;
            places.push_back(QRect(box->mapTo(card, QPoint(0, 0)), box->size()));
        }
        for (const QRect& place : places) {
            EXPECT_EQ(place.left(), places[0].left()) << name;
            EXPECT_EQ(place.width(), places[0].width()) << name;
        }
    }
}
