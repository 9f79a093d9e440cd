// The market pages' real widgets offscreen, over the stand-in's market routes: the amount field's
// filter, the kit's table and page, the connection page from the account to the positions, the
// sell page from the form to the placed order, and server texts shown as plain text.
#include <gtest/gtest.h>

#include <algorithm>
#include <map>

#include <QAbstractAnimation>
#include <QApplication>
#include <QLineEdit>
#include <QPointer>
#include <QVBoxLayout>
#include <QSignalSpy>
#include <QTest>
#include <QTextBlock>
#include <QTextDocument>

#include "Kit/Motion.hpp"
#include "Kit/Snapshot.hpp"
#include "Kit/Symbols.hpp"
#include "Kit/Theme.hpp"
#include "ActiveWindow.hpp"
#include "MarketScreens.hpp"
#include "Views/Market/P2PConnectModel.hpp"
#include "Views/Market/P2PConnectView.hpp"
#include "Views/Market/P2PHomeModel.hpp"
#include "Views/Market/P2PHomeView.hpp"
#include "Views/Market/P2PKit.hpp"
#include "Views/Market/P2PSellModel.hpp"
#include "Views/Market/P2PSellView.hpp"

using namespace kovra;
using namespace kovra::test;

namespace {

using Screens = MarketScreens;

} // namespace

TEST(MarketKit, TheAmountFieldKeepsOnlyNumerals)
{
    qtApp();
    P2PInput input(QStringLiteral("0.00"), QStringLiteral("Ulvar"), false);
    input.show();
    QSignalSpy edited(&input, &P2PInput::edited);
    input.edit()->setFocus();
    QTest::keyClicks(input.edit(), QStringLiteral("12a.5x"));
    EXPECT_EQ(input.text(), "12.5");
    ASSERT_FALSE(edited.isEmpty());
    EXPECT_EQ(edited.last().at(0).toString(), "12.5");
    // A paste with a comma and a Unicode minus sign keeps the rest, the caret after it.
    input.edit()->clear();
    input.edit()->insert(QStringLiteral("\u22121,5e-3"));
    EXPECT_EQ(input.text(), "15e-3");
    input.edit()->clear();
    QTest::keyClicks(input.edit(), QStringLiteral("1,5"));
    EXPECT_EQ(input.text(), "15");
    EXPECT_EQ(input.edit()->cursorPosition(), 2);
}

TEST(MarketKit, TheTableDimsOnlyTheRowsItIsToldTo)
{
    qtApp();
    auto cells = [] {
        std::vector<std::vector<QWidget*>> rows;
        for (int r = 0; r < 3; ++r) rows.push_back({new QLabel(QString::number(r)), new QLabel(QStringLiteral("x"))});
        return rows;
    };
    P2PTable shortList({"Time", ""}, cells(), {false, true});
    EXPECT_FALSE(shortList.dimmed(0));
    EXPECT_TRUE(shortList.dimmed(1));
    EXPECT_FALSE(shortList.dimmed(2));
    EXPECT_TRUE(shortList.cell(1, 0)->graphicsEffect());
    EXPECT_FALSE(shortList.cell(2, 0)->graphicsEffect());
    P2PTable none({"Time", ""}, cells(), {});
    for (int r = 0; r < none.rowCount(); ++r) EXPECT_FALSE(none.dimmed(r));
}

// A banner shows its runs in their styles (markup in a run's words stays words) in its tone's ink;
// a notice shows its sentence as plain text, with a tick in green for a success and a warning
// symbol in red for a problem.
TEST(MarketKit, BannersAndNoticesShowTheirWordsInTheirStyles)
{
    qtApp();
    QWidget box;
    auto* column = new QVBoxLayout(&box);
    auto* error = new P2PBanner(P2PBanner::Tone::error,
                                {{QStringLiteral("Sold out."), true}, {QStringLiteral(" Only <b>5</b> left"), false, true}}, &box);
    auto* warning = new P2PBanner(P2PBanner::Tone::warn, {{QStringLiteral("Later")}}, &box);
    auto* refused = new P2PNotice(false, QStringLiteral("Payment <i>refused</i>"), &box);
    auto* paid = new P2PNotice(true, QStringLiteral("Paid"), &box);
    for (QWidget* row : std::initializer_list<QWidget*>{error, warning, refused, paid}) column->addWidget(row);
    box.resize(600, 400);
    box.show();
    ASSERT_TRUE(QTest::qWaitForWindowExposed(&box));

    QTextDocument shown;
    shown.setHtml(error->text()->text());
    EXPECT_EQ(shown.toPlainText(), QStringLiteral("Sold out. Only <b>5</b> left"));
    std::vector<std::tuple<QString, bool, bool>> runs;
    for (auto fragment = shown.begin().begin(); !fragment.atEnd(); ++fragment) {
        const QTextCharFormat format = fragment.fragment().charFormat();
        runs.emplace_back(fragment.fragment().text(), format.fontWeight() >= QFont::Bold, format.fontItalic());
    }
    EXPECT_EQ(runs, (std::vector<std::tuple<QString, bool, bool>>{{QStringLiteral("Sold out."), true, false},
                                                                  {QStringLiteral(" Only <b>5</b> left"), false, true}}));
    const auto ink = [](QLabel* label) { return label->palette().color(QPalette::WindowText); };
    EXPECT_NE(ink(error->text()), ink(warning->text()));

    EXPECT_EQ(refused->text()->textFormat(), Qt::PlainText);
    EXPECT_EQ(refused->text()->text(), QStringLiteral("Payment <i>refused</i>"));
    EXPECT_EQ(paid->text()->text(), QStringLiteral("Paid"));
    EXPECT_FALSE(refused->ok());
    EXPECT_TRUE(paid->ok());
    EXPECT_NE(ink(refused->text()), ink(paid->text()));
    const auto symbol = [](QWidget* row) { return row->findChildren<QLabel*>().front()->pixmap().toImage(); };
    EXPECT_NE(symbol(refused), symbol(paid));
    for (QWidget* row : std::initializer_list<QWidget*>{error, warning, refused, paid}) {
        QLabel* text = row == error ? error->text() : row == warning ? warning->text() : static_cast<P2PNotice*>(row)->text();
        EXPECT_TRUE(text->isVisible());
        EXPECT_GE(text->height(), text->fontMetrics().height());
    }
}

TEST(MarketKit, ABannerKeepsItsSymbolBesideTheFirstLineAndFitsItsText)
{
    qtApp();
    const QString words = QStringLiteral("In this phase you can list your release-pool positions for sale and cancel them. Taking offers "
                                         "will be enabled in a later update.");
    for (int width : {1100, 520, 360}) {
        QWidget box;
        auto* column = new QVBoxLayout(&box);
        auto* card = new P2PCard(&box);
        auto* banner = new P2PBanner(P2PBanner::Tone::info, {{QStringLiteral("Buying opens soon."), true}, {words}}, card);
        card->stack()->addWidget(banner);
        auto* notice = new P2PNotice(true, words, card);
        card->stack()->addWidget(notice);
        column->addWidget(card);
        column->addStretch(1);
        box.resize(width, 900);
        box.show();
        test::layoutsSettled();
        for (QWidget* row : {static_cast<QWidget*>(banner), static_cast<QWidget*>(notice)}) {
            auto* symbol = row->findChildren<QLabel*>().front();
            QLabel* text = row == banner ? banner->text() : notice->text();
            const QRect s = symbol->geometry(), t = text->geometry();
            EXPECT_LT(s.right(), t.left()) << width;
            // A banner's symbol stands beside the first line, a notice's beside the middle of its text.
            const int line = row == banner ? t.top() + text->fontMetrics().height() / 2 : t.center().y();
            EXPECT_LE(std::abs(s.center().y() - line), 2) << width;
            // No blank band under the text: the box is as tall as the text at its width.
            const int needed = text->heightForWidth(t.width());
            EXPECT_GE(t.height(), needed) << width;
            EXPECT_LE(row->height() - needed, row->layout()->contentsMargins().top() + row->layout()->contentsMargins().bottom() + 1)
                << width << " " << row->height() << " " << needed << " " << t.height();
        }
        // A note in the same card keeps its 28 points above and below its text.
        auto* note = new P2PNote(words, true, card);
        card->stack()->addWidget(note);
        test::layoutsSettled();
        EXPECT_GE(note->height(), note->fontMetrics().height() + 2 * Theme::ipx(28)) << width;
    }
}

// Every symbol the market pages name has a drawing of its own, not the stand-in for unknown names.
TEST(MarketKit, EverySymbolOfThePagesIsDrawn)
{
    qtApp();
    for (const char* name : {"arrow.left", "arrow.clockwise", "square.grid.2x2", "checklist", "clock.arrow.circlepath", "cart",
                             "tag", "wallet.pass", "exclamationmark.triangle", "checkmark.circle"})
        EXPECT_FALSE(Symbols::resource(QString::fromLatin1(name)).isEmpty()) << name;
}

TEST(MarketKit, APictureOfAPageNeverScrolls)
{
    qtApp();
    P2PPage page(QStringLiteral("P2P"), QString(), 1180);
    EXPECT_TRUE(page.scrolls());
    EXPECT_TRUE(page.subtitleLabel()->isHidden()); // an empty subtitle takes no line
    Snapshot::setSnapshot(true);
    P2PPage picture(QStringLiteral("P2P"), QStringLiteral("Release pool order book"), 1180);
    Snapshot::setSnapshot(false);
    EXPECT_FALSE(picture.scrolls());
    EXPECT_TRUE(picture.findChildren<QScrollArea*>().isEmpty());
    EXPECT_FALSE(picture.subtitleLabel()->isHidden());
}

// Whether any of a widget's animations runs: a turn that runs while nobody could see it wakes the
// program for nothing.
namespace {
bool turns(const QWidget& widget)
{
    for (const QAbstractAnimation* animation : widget.findChildren<QAbstractAnimation*>())
        if (animation->state() == QAbstractAnimation::Running) return true;
    return false;
}
} // namespace

TEST(MarketKit, SpinnersTurnOnlyWhileTheyCouldBeSeen)
{
    qtApp();
    const bool animated = Motion::animated();
    Motion::setAnimated(true);
    QWidget window;
    auto* column = new QVBoxLayout(&window);
    auto* spinner = new P2PSpinner(22, &window);
    auto* button = new P2PIconButton(QStringLiteral("arrow.clockwise"), QStringLiteral("Refresh"), &window);
    column->addWidget(spinner);
    column->addWidget(button);
    button->setSpinning(true);
    EXPECT_FALSE(turns(*spinner)); // never shown
    EXPECT_FALSE(turns(*button));

    ASSERT_NO_FATAL_FAILURE(test::showActive(window));
    EXPECT_TRUE(turns(*spinner));
    EXPECT_TRUE(turns(*button));

    spinner->hide();
    button->hide();
    EXPECT_FALSE(turns(*spinner));
    EXPECT_FALSE(turns(*button));
    button->show();
    EXPECT_TRUE(test::eventually([&] { return turns(*button); }));
    button->setSpinning(false);
    EXPECT_FALSE(turns(*button));

    // With motion off neither turns, seen or not.
    Motion::setAnimated(false);
    spinner->show();
    button->setSpinning(true);
    EXPECT_FALSE(turns(*spinner));
    EXPECT_FALSE(turns(*button));
    Motion::setAnimated(animated);
}

TEST_F(Screens, ConnectConfirmSignThenPositions)
{
    auto* view = show(new P2PConnectView(new P2PConnectModel(host)));
    // One lookup per look: a redraw between two lookups leaves the first one's button gone.
    ASSERT_TRUE(eventually([&] {
        auto* connect = named<QAbstractButton>("p2pConnect");
        return connect && connect->isEnabled();
    }));
    EXPECT_TRUE(named("p2pAccount"));
    QTest::mouseClick(named<QAbstractButton>("p2pConnect"), Qt::LeftButton);
    ASSERT_TRUE(eventually([&] { return named("p2pSignedLines") != nullptr; }));
    EXPECT_TRUE(showsText(QString::fromUtf8(P2PConnectModel::signNote)));
    EXPECT_TRUE(showsText("Ulvar Release Pool P2P"));
    EXPECT_TRUE(showsText("Sign in to the Ulvar Release Pool P2P market."));
    EXPECT_FALSE(client->session()); // nothing signed yet
    QTest::mouseClick(named<QAbstractButton>("p2pSign"), Qt::LeftButton);
    ASSERT_TRUE(eventually([&] { return named("p2pPositionsTitle") != nullptr; }));
    EXPECT_TRUE(client->session());
    EXPECT_TRUE(showsText("Positions for 0xf39f…2266"));
    EXPECT_TRUE(showsText("Category A · Phase 2"));
    click("Continue");
    EXPECT_EQ(host.visited, (std::vector<QString>{"/p2p"}));
    (void)view;
}

TEST_F(Screens, FormReviewSignThenDone)
{
    signIn();
    auto* view = show(new P2PSellView(new P2PSellModel(host)));
    ASSERT_TRUE(eventually([&] { return named("p2pSellForm") != nullptr; }));
    EXPECT_FALSE(view->reviewButton()->isEnabled());
    type(view->amountInput()->edit(), "12a.5");
    type(view->priceInput()->edit(), "0.0405");
    EXPECT_EQ(view->model().amount(), "12.5");
    EXPECT_TRUE(named("p2pSellPreview"));
    ASSERT_TRUE(view->reviewButton()->isEnabled());
    QTest::mouseClick(view->reviewButton(), Qt::LeftButton);
    ASSERT_TRUE(named("p2pSellConfirm"));
    EXPECT_TRUE(showsText("Confirm your order"));
    EXPECT_TRUE(showsText("in 30 days"));
    QTest::mouseClick(named<QAbstractButton>("p2pSignOrder"), Qt::LeftButton);
    ASSERT_TRUE(eventually([&] { return named("p2pSellDone") != nullptr; }));
    EXPECT_TRUE(showsText("Order placed"));
    EXPECT_EQ(rig.state.records("market.orders").size(), 1u);
    click("View my orders");
    EXPECT_EQ(host.visited.back(), "/p2p/orders");
}

TEST_F(Screens, TheDaysFieldShowsTheDaysUsedOnReturn)
{
    signIn();
    auto* view = show(new P2PSellView(new P2PSellModel(host)));
    ASSERT_TRUE(eventually([&] { return named("p2pSellForm") != nullptr; }));
    view->daysInput()->edit()->clear();
    type(view->daysInput()->edit(), "100");
    EXPECT_EQ(view->daysInput()->text(), "100");
    QTest::keyClick(view->daysInput()->edit(), Qt::Key_Return);
    EXPECT_EQ(view->daysInput()->text(), "30");
}

TEST_F(Screens, ServerTextsArePlainText)
{
    const std::string markup = "<b>bold</b><img src=x>";
    refuse("GET", "ulvar_p2pOrderBook", 500, "BROKEN", markup);
    auto* home = show(new P2PHomeView(new P2PHomeModel(host)));
    ASSERT_TRUE(eventually([&] { return !home->model().loading(); }));
    // A first load whose book failed shows the explainer; a later failure shows the note.
    rig.market.clearRoutes();
    home->model().load();
    ASSERT_TRUE(eventually([&] { return !home->model().loading(); }));
    refuse("GET", "ulvar_p2pOrderBook", 500, "BROKEN", markup);
    home->model().load();
    ASSERT_TRUE(eventually([&] { return !home->model().loading() && named<QLabel>("p2pNote"); }));
    auto* note = named<QLabel>("p2pNote");
    ASSERT_TRUE(note);
    EXPECT_EQ(note->text(), QString::fromStdString(markup));
    EXPECT_EQ(note->textFormat(), Qt::PlainText);
    EXPECT_TRUE(static_cast<P2PNote*>(note)->error());
}

TEST_F(Screens, TheTradingViewShowsTheBookAndTheTrades)
{
    answer("GET", "ulvar_p2pConfig", R"({"enabled":true,"buyingEnabled":true})");
    auto* home = show(new P2PHomeView(new P2PHomeModel(host)));
    ASSERT_TRUE(eventually([&] { return named("p2pTrading") != nullptr; }));
    EXPECT_TRUE(named("p2pOrderBook"));
    EXPECT_TRUE(named("p2pTradeHistory"));
    EXPECT_TRUE(findButton("Buy"));
    EXPECT_TRUE(findButton("Connect"));
    EXPECT_TRUE(showsText("Not counted in the average"));
    click("Sell");
    EXPECT_EQ(host.visited, (std::vector<QString>{"/p2p/connect"}));
    (void)home;
}

// A load that brings the same book keeps every row; one that changes an offer shows its new
// texts in the cells it had; offers gone take their rows, new ones get rows, and the rows stand
// in the book's order, the kept ones with their cells.
TEST_F(Screens, ALoadUpdatesTheBookRowsInPlace)
{
    answer("GET", "ulvar_p2pConfig", R"({"enabled":true,"buyingEnabled":true})");
    auto* home = show(new P2PHomeView(new P2PHomeModel(host)));
    ASSERT_TRUE(eventually([&] { return named("p2pTrading") != nullptr; }));
    const Json config = Json::parse(R"({"enabled":true,"buyingEnabled":true})");
    auto offer = [](const char* id, double price, int category) {
        Json ask = Json::parse(R"({"fillableUlvar":"250","estPayoutPerMonth":{"ulvar":3.12,"usd":0.01},"createdAt":1700000000000})");
        ask.set("orderUuid", id);
        ask.set("priceUsd", price);
        ask.set("sellerCategory", category);
        ask.set("seller", std::string("0x1111111111111111111111111111111111111") + id[1]);
        return ask;
    };
    auto book = [](std::initializer_list<Json> asks) {
        Json out = Json::emptyObject();
        Json list = Json::emptyArray();
        for (const Json& ask : asks) list.push(ask);
        out.set("asks", std::move(list));
        return out;
    };
    auto load = [&](const Json& offers) {
        home->model().show(config, offers, std::nullopt);
        QCoreApplication::sendPostedEvents(nullptr, QEvent::DeferredDelete);
        QApplication::processEvents();
    };
    auto table = [&] { return home->findChild<P2PTable*>(); };
    auto text = [](QWidget* cell) {
        auto* label = qobject_cast<QLabel*>(cell);
        return label ? label->text() : cell->findChild<QLabel*>()->text();
    };
    // The rows' price and seller texts from the top, and the model's offers in order.
    auto shown = [&] {
        std::vector<std::pair<int, QString>> rows;
        for (int r = 0; r < table()->rowCount(); ++r)
            rows.emplace_back(table()->cell(r, 0)->y(), text(table()->cell(r, 0)) + " " + text(table()->cell(r, 3)));
        std::sort(rows.begin(), rows.end());
        QStringList texts;
        for (const auto& row : rows) texts << row.second;
        return texts;
    };
    auto wanted = [&] {
        QStringList texts;
        for (const auto& ask : home->model().asks()) texts << ask.price + " " + ask.seller;
        return texts;
    };

    load(book({offer("o1", 0.000004, 1), offer("o2", 0.000005, 2), offer("o3", 0.000006, 1)}));
    QWidget* page = named("p2pTrading");
    P2PTable* first = table();
    ASSERT_TRUE(first);
    ASSERT_EQ(first->rowCount(), 3);
    std::vector<QPointer<QWidget>> cells;
    for (int r = 0; r < 3; ++r) cells.emplace_back(first->cell(r, 0));
    EXPECT_EQ(shown(), wanted());

    load(book({offer("o1", 0.000004, 1), offer("o2", 0.000005, 2), offer("o3", 0.000006, 1)}));
    EXPECT_EQ(named("p2pTrading"), page);
    EXPECT_EQ(table(), first);
    for (int r = 0; r < 3; ++r) EXPECT_EQ(first->cell(r, 0), cells[r]) << r;

    load(book({offer("o1", 0.000004, 1), offer("o2", 0.000007, 2), offer("o3", 0.000006, 1)}));
    EXPECT_EQ(named("p2pTrading"), page);
    EXPECT_EQ(table(), first);
    for (int r = 0; r < 3; ++r) EXPECT_EQ(first->cell(r, 0), cells[r]) << r;
    EXPECT_EQ(text(first->cell(1, 0)), home->model().asks()[1].price);
    EXPECT_TRUE(showsText(home->model().asks()[1].price));
    EXPECT_EQ(shown(), wanted());

    // o2 leaves, o3 moves to the top, o1 gets a new price, o4 comes.
    load(book({offer("o3", 0.000006, 1), offer("o1", 0.000003, 1), offer("o4", 0.000008, 2)}));
    EXPECT_EQ(named("p2pTrading"), page);
    ASSERT_EQ(table(), first);
    ASSERT_EQ(first->rowCount(), 3);
    EXPECT_EQ(first->cell(0, 0), cells[2]);
    EXPECT_EQ(first->cell(1, 0), cells[0]);
    EXPECT_TRUE(cells[1].isNull());
    EXPECT_EQ(shown(), wanted());
    EXPECT_EQ(wanted().size(), 3);
    // A seller whose category changed gets a row made again, showing it.
    load(book({offer("o3", 0.000006, 2), offer("o1", 0.000003, 1), offer("o4", 0.000008, 2)}));
    EXPECT_NE(first->cell(0, 0), cells[2]);
    EXPECT_EQ(first->cell(1, 0), cells[0]);
    EXPECT_EQ(first->cell(0, 3)->findChild<P2PPill*>()->text(), "B");
    EXPECT_EQ(shown(), wanted());
}

namespace {

// A book of one offer per price, 250 Ulvar each, from sellers of one category.
Json offersAt(std::initializer_list<double> prices)
{
    Json asks = Json::emptyArray();
    int n = 0;
    for (double price : prices) {
        Json ask = Json::parse(R"({"fillableUlvar":"250","estPayoutPerMonth":{"ulvar":3.12,"usd":0.01},"createdAt":1700000000000})");
        ask.set("orderUuid", "o" + std::to_string(++n));
        ask.set("priceUsd", price);
        ask.set("sellerCategory", 1);
        ask.set("seller", "0x111111111111111111111111111111111111111" + std::to_string(n));
        asks.push(std::move(ask));
    }
    Json out = Json::emptyObject();
    out.set("asks", std::move(asks));
    return out;
}

} // namespace

// A load that brings the same book touches no row; one offer whose price changed to a text of the
// same size shows it in its own cell, and every other cell of the book keeps its place without a
// pass over the whole grid. A price of another size places the grid again, the rows in order.
TEST_F(Screens, ABookLoadedAgainTouchesOnlyTheRowsThatChanged)
{
    answer("GET", "ulvar_p2pConfig", R"({"enabled":true,"buyingEnabled":true})");
    auto* home = show(new P2PHomeView(new P2PHomeModel(host)));
    ASSERT_TRUE(eventually([&] { return named("p2pTrading") != nullptr; }));
    const Json config = Json::parse(R"({"enabled":true,"buyingEnabled":true})");
    auto load = [&](const Json& offers) {
        home->model().show(config, offers, std::nullopt);
        QCoreApplication::sendPostedEvents(nullptr, QEvent::DeferredDelete);
        QApplication::processEvents();
    };
    // Counts the moves and resizes of every cell of the book, by row.
    struct Moves : QObject {
        std::map<QObject*, int> rowOf;
        std::map<int, int> byRow;
        bool eventFilter(QObject* watched, QEvent* event) override
        {
            if (event->type() == QEvent::Move || event->type() == QEvent::Resize) ++byRow[rowOf.at(watched)];
            return false;
        }
    } moves;
    auto text = [](QWidget* cell) { return static_cast<QLabel*>(cell)->text(); };

    load(offersAt({0.000045, 0.000046, 0.000047}));
    auto* table = home->findChild<P2PTable*>();
    ASSERT_TRUE(table);
    ASSERT_EQ(table->rowCount(), 3);
    for (int r = 0; r < 3; ++r)
        for (int c = 0; c < 5; ++c) {
            moves.rowOf[table->cell(r, c)] = r;
            table->cell(r, c)->installEventFilter(&moves);
        }
    std::vector<QRect> places;
    for (int r = 0; r < 3; ++r) places.push_back(table->cell(r, 0)->geometry());
    const int passes = table->gridPasses();

    load(offersAt({0.000045, 0.000046, 0.000047}));
    EXPECT_EQ(table->gridPasses(), passes);
    EXPECT_TRUE(moves.byRow.empty());

    // The same digits in another order: the same width.
    load(offersAt({0.000045, 0.000064, 0.000047}));
    EXPECT_EQ(text(table->cell(1, 0)), home->model().asks()[1].price);
    EXPECT_EQ(text(table->cell(0, 0)), home->model().asks()[0].price);
    EXPECT_EQ(table->gridPasses(), passes);
    EXPECT_EQ(moves.byRow.count(0), 0u);
    EXPECT_EQ(moves.byRow.count(2), 0u);
    for (int r : {0, 2}) EXPECT_EQ(table->cell(r, 0)->geometry(), places[r]) << r;
    EXPECT_EQ(table->cell(1, 0)->geometry().center().y(), places[1].center().y());
    EXPECT_EQ(table->cell(1, 0)->x(), places[1].x());

    // A price wider than its column: the grid is placed again and the row shows it whole.
    load(offersAt({0.000045, 123456789.5, 0.000047}));
    EXPECT_GT(table->gridPasses(), passes);
    EXPECT_EQ(text(table->cell(1, 0)), home->model().asks()[1].price);
    EXPECT_GE(table->cell(1, 0)->width(), table->cell(1, 0)->sizeHint().width());
    EXPECT_LT(table->cell(0, 0)->y(), table->cell(1, 0)->y());
    EXPECT_LT(table->cell(1, 0)->y(), table->cell(2, 0)->y());
}

// A book of many offers: its rows stand in order without overlapping, every cell is where a click
// finds it, and the Buy that has the keyboard focus keeps it when the rows above it change.
TEST_F(Screens, ALongBookKeepsItsRowsInOrderAndTheFocusInPlace)
{
    answer("GET", "ulvar_p2pConfig", R"({"enabled":true,"buyingEnabled":true})");
    signIn();
    auto* home = show(new P2PHomeView(new P2PHomeModel(host)));
    ASSERT_TRUE(eventually([&] { return named("p2pTrading") != nullptr; }));
    const Json config = Json::parse(R"({"enabled":true,"buyingEnabled":true})");
    auto load = [&](int from, int count) {
        Json offers = offersAt({});
        JsonArray& asks = *offers.find("asks")->array();
        for (int i = from; i < from + count; ++i) {
            Json ask = (*offersAt({0.000001 * (i + 1)}).find("asks")->array())[0];
            ask.set("orderUuid", "o" + std::to_string(i));
            ask.set("seller", "0x" + std::string(36, 'b') + std::to_string(1000 + i));
            asks.push_back(std::move(ask));
        }
        home->model().show(config, offers, std::nullopt);
        QCoreApplication::sendPostedEvents(nullptr, QEvent::DeferredDelete);
        QApplication::processEvents();
    };
    auto* table = [&] {
        load(0, 100);
        return home->findChild<P2PTable*>();
    }();
    ASSERT_TRUE(table);
    auto check = [&](int rows) {
        ASSERT_EQ(table->rowCount(), rows);
        const auto asks = home->model().asks();
        int below = 0;
        for (int r = 0; r < rows; ++r) {
            QWidget* price = table->cell(r, 0);
            const QRect place(price->mapTo(table, QPoint(0, 0)), price->size());
            EXPECT_EQ(static_cast<QLabel*>(price)->text(), asks[static_cast<std::size_t>(r)].price) << r;
            EXPECT_GE(place.top(), below) << r;
            EXPECT_EQ(price->contentsMargins(), QMargins(0, Theme::ipx(11), 0, Theme::ipx(11))) << r;
            EXPECT_GE(price->height(), price->sizeHint().height()) << r;
            below = place.bottom();
            // What a click at the middle of each cell reaches is that cell.
            for (int c = 0; c < 6; ++c) {
                QWidget* cell = table->cell(r, c);
                QWidget* hit = table->childAt(cell->mapTo(table, cell->rect().center()));
                EXPECT_TRUE(hit == cell || cell->isAncestorOf(hit)) << r << " " << c;
            }
        }
    };
    check(100);

    // The Buy of the first row of the second band; the first offer leaves, and the row moves up.
    auto* buy = qobject_cast<QAbstractButton*>(table->cell(32, 5));
    ASSERT_TRUE(buy);
    ASSERT_TRUE(buy->isEnabled());
    buy->setFocus();
    ASSERT_TRUE(buy->hasFocus());
    QPointer<QAbstractButton> focused(buy);
    load(1, 99);
    ASSERT_TRUE(focused);
    EXPECT_EQ(table->cell(31, 5), focused.data());
    EXPECT_TRUE(focused->hasFocus());
    check(99);

    // Fewer rows than the bands held; then more again.
    load(1, 40);
    check(40);
    load(0, 70);
    check(70);
}

TEST_F(Screens, TheExplainerDisablesEveryAction)
{
    answer("GET", "ulvar_p2pConfig", R"({"enabled":false,"commissionBps":250,"minAmountUlvar":"250.50"})");
    auto* home = show(new P2PHomeView(new P2PHomeModel(host)));
    ASSERT_TRUE(eventually([&] { return named("p2pExplainer") != nullptr; }));
    for (const char* text : {"My Position", "My Orders", "History", "Buy", "Sell", "Connect"}) {
        auto* action = findButton(QString::fromUtf8(text));
        ASSERT_TRUE(action) << text;
        EXPECT_FALSE(action->isEnabled()) << text;
        EXPECT_EQ(action->toolTip(), "Available when P2P opens");
    }
    bool found = false;
    for (auto* step : visible<QLabel>())
        if (step->objectName() == "p2pStep" && step->text().contains("250.50 Ulvar")) found = true;
    EXPECT_TRUE(found);
    EXPECT_FALSE(showsText("We could not reach the P2P service. Try again later."));
    (void)home;
}

TEST_F(Screens, AnOrderBookRowsBuyOpensTheBuyPageWithThatOffer)
{
    answer("GET", "ulvar_p2pConfig", R"({"enabled":true,"buyingEnabled":true})");
    signIn();
    auto* home = show(new P2PHomeView(new P2PHomeModel(host)));
    ASSERT_TRUE(eventually([&] { return named("p2pTrading") != nullptr; }));
    const auto asks = home->model().asks();
    std::vector<QAbstractButton*> buys;
    for (auto* button : visible<QAbstractButton>())
        if (button->objectName() == "p2pBookBuy") buys.push_back(button);
    ASSERT_EQ(buys.size(), asks.size());
    // The second row whose Buy is live: its offer goes to the buy page.
    std::vector<size_t> live;
    for (size_t i = 0; i < asks.size(); ++i)
        if (asks[i].buyEnabled) live.push_back(i);
    ASSERT_GE(live.size(), 2u);
    QTest::mouseClick(buys[live[1]], Qt::LeftButton);
    ASSERT_FALSE(host.visited.empty());
    EXPECT_EQ(host.visited.back(), "/p2p/buy");
    EXPECT_EQ(host.handed.value(MarketHost::buyOfferKey).toString(), asks[live[1]].orderUuid);
    EXPECT_FALSE(asks[live[1]].orderUuid.isEmpty());
}

TEST_F(Screens, AtTheDefaultWindowWidthEveryHeaderActionAndCardIsInView)
{
    answer("GET", "ulvar_p2pConfig", R"({"enabled":true,"buyingEnabled":true})");
    // The page's share of the default 1200-pixel window, beside the 232-point sidebar; then the
    // narrowest window.
    for (const int width : {1200 - Theme::ipx(232), 1280, 760}) {
        auto* home = show(new P2PHomeView(new P2PHomeModel(host)));
        home->resize(width, 900);
        ASSERT_TRUE(eventually([&] { return named("p2pTrading") != nullptr; }));
        QApplication::processEvents();
        auto inView = [&](QWidget* widget) {
            const QRect shown(widget->mapTo(home, QPoint(0, 0)), widget->size());
            return shown.left() >= 0 && shown.right() < home->width();
        };
        for (const char* text : {"My Position", "My Orders", "History", "Buy", "Sell", "Connect"}) {
            QAbstractButton* action = nullptr;
            for (auto* button : named<QWidget>("p2pActions")->findChildren<QAbstractButton*>())
                if (button->text() == QString::fromUtf8(text)) action = button;
            ASSERT_TRUE(action) << text << " at " << width;
            EXPECT_TRUE(inView(action)) << text << " at " << width;
        }
        for (const char* card : {"p2pOrderBook", "p2pTradeHistory"}) {
            ASSERT_TRUE(named(card)) << card;
            EXPECT_TRUE(inView(named(card))) << card << " at " << width;
        }
        // The actions end at the cards' right edge, wrapped or not; a wrapped row starts where
        // the first row does.
        std::map<int, std::pair<int, int>> rows; // top → (left, right) of its actions
        for (auto* button : named<QWidget>("p2pActions")->findChildren<QAbstractButton*>()) {
            if (!button->isVisibleTo(home)) continue;
            const QRect at(button->mapTo(home, QPoint(0, 0)), button->size());
            auto [row, fresh] = rows.try_emplace(at.top(), at.left(), at.right());
            row->second = {std::min(row->second.first, at.left()), std::max(row->second.second, at.right())};
        }
        ASSERT_FALSE(rows.empty());
        int cardsRight = 0;
        for (const char* card : {"p2pOrderBook", "p2pTradeHistory"})
            cardsRight = std::max(cardsRight, named(card)->mapTo(home, QPoint(0, 0)).x() + named(card)->width() - 1);
        EXPECT_NEAR(rows.begin()->second.second, cardsRight, 1) << width;
        for (const auto& [top, row] : rows) EXPECT_EQ(row.first, rows.begin()->second.first) << top << " at " << width;
        EXPECT_EQ(rows.size() > 1, width < 1000) << width;
        // Side by side where both fit; the history under the book where they do not.
        const bool stacked = named("p2pTradeHistory")->mapTo(home, QPoint(0, 0)).y() >
                             named("p2pOrderBook")->mapTo(home, QPoint(0, 0)).y();
        EXPECT_EQ(stacked, width < 1000) << width;
    }
}

// The book is made before its page is put in the window; the style change that then reaches every
// cell leaves the header's and the rows' padding as it was, and each row keeps its full height.
TEST_F(Screens, TheBookKeepsItsRowsPaddingOnceInItsWindow)
{
    answer("GET", "ulvar_p2pConfig", R"({"enabled":true,"buyingEnabled":true})");
    auto* home = show(new P2PHomeView(new P2PHomeModel(host)));
    ASSERT_TRUE(eventually([&] { return named("p2pTrading") != nullptr; }));
    home->model().show(Json::parse(R"({"enabled":true,"buyingEnabled":true})"), offersAt({0.041, 0.042, 0.043}), std::nullopt);
    QCoreApplication::sendPostedEvents(nullptr, QEvent::DeferredDelete);
    QApplication::processEvents();

    auto* table = home->findChild<P2PTable*>();
    ASSERT_TRUE(table);
    ASSERT_EQ(table->rowCount(), 3);
    for (QLabel* header : table->findChildren<QLabel*>(QString(), Qt::FindDirectChildrenOnly)) {
        if (!table->headers().contains(header->text())) continue;
        EXPECT_EQ(header->contentsMargins().top(), Theme::ipx(10)) << header->text().toStdString();
        EXPECT_GE(header->height(), header->sizeHint().height()) << header->text().toStdString();
    }
    for (int r = 0; r < table->rowCount(); ++r) {
        QWidget* price = table->cell(r, 0);
        EXPECT_EQ(price->contentsMargins(), QMargins(0, Theme::ipx(11), 0, Theme::ipx(11))) << r;
        EXPECT_GE(price->height(), price->sizeHint().height()) << r;
        if (r > 0) {
            EXPECT_GE(price->y(), table->cell(r - 1, 0)->geometry().bottom()) << r;
        }
    }
}
