// The release pool's real widgets offscreen: the chart's read-out follows the pointer, the info
// sheet opens and closes, Escape closes the history sheet, and server texts stay plain text.
#include <gtest/gtest.h>

#include <QApplication>
#include <QLabel>
#include <QTest>
#include <QScrollBar>
#include <QTextDocumentFragment>
#include <QVBoxLayout>

#include "Kit/Button.hpp"
#include "Kit/FlowLayout.hpp"
#include "Kit/ModalHost.hpp"
#include "Kit/Motion.hpp"
#include "Kit/RPKit.hpp"
#include "Kit/Theme.hpp"
#include "ReleasePoolRig.hpp"
#include "SheetWindow.hpp"
#include "Views/ReleasePool/InfoSheet.hpp"
#include "Views/ReleasePool/PhaseCard.hpp"
#include "Views/ReleasePool/PoolPieView.hpp"
#include "Views/ReleasePool/ReleasePoolModel.hpp"
#include "Views/ReleasePool/ReleasePoolView.hpp"
#include "Views/ReleasePool/SoldChartModel.hpp"
#include "Views/ReleasePool/SoldChartView.hpp"
#include "Views/ReleasePool/ViewAllModel.hpp"
#include "Views/ReleasePool/ViewAllSheet.hpp"

using namespace kovra;
using namespace kovra::test;

namespace {

// Gives each test a shown window with a modal host in it, on top of the rig's server and client.
class Screens : public ReleasePoolRig {
protected:
    void SetUp() override
    {
        // The rig goes first because it builds host.client, which the models reach through the
        // host. A fatal failure inside showSheetWindow would only leave that helper, so
        // ASSERT_NO_FATAL_FAILURE carries it on and the test body does not run without a window.
        ReleasePoolRig::SetUp();
        ASSERT_NO_FATAL_FAILURE(test::showSheetWindow(window, modals, QSize(1440, 900)));
    }
    // The window and the views in it go while the host and the server still stand.
    void TearDown() override { window.reset(); }

    // The overview over the stand-in, loaded.
    ReleasePoolView* overview()
    {
        // Replaced routes must be in place before this call, since the view loads here. Adding the
        // view to the window's layout makes the window its parent, so TearDown deletes it and the
        // pointer is good until then.
        auto* view = new ReleasePoolView(new ReleasePoolModel(host), new SoldChartModel(host, std::nullopt));
        window->layout()->addWidget(view);
        // The overview and the chart load separately, so both are awaited. This is an EXPECT
        // because the ASSERT macros return without a value, which a function returning a pointer
        // cannot do.
        EXPECT_TRUE(eventually([&] { return !view->model().loading() && !view->chart()->model().loading(); }));
        // What the answers showed is laid out before a test reads where anything is.
        for (int pass = 0; pass < 3; ++pass) QCoreApplication::sendPostedEvents(nullptr, QEvent::LayoutRequest);
        return view;
    }

    // Owns the widgets shown in it; modals is a plain pointer and is not to be used once the
    // window is reset.
    std::unique_ptr<QWidget> window;
    ModalHost* modals = nullptr;
};

} // namespace

TEST_F(Screens, ThePointerOverTheChartShowsTheReadOutAndLeavingHidesIt)
{
    ReleasePoolView* view = overview();
    SoldChartCanvas* canvas = view->chart()->canvas();
    ASSERT_TRUE(canvas->isVisible());
    const QRectF plot = canvas->plotRect();
    // Two pixels inside the plot's right edge, at mid height, so the read-out takes the point
    // nearest that edge. Its index counts from 0, which makes 51 the 52nd point.
    QTest::mouseMove(canvas, QPoint(static_cast<int>(plot.right()) - 2, static_cast<int>(plot.center().y())));
    ASSERT_TRUE(eventually([&] { return view->chart()->model().readOut().has_value(); }));
    const auto readOut = view->chart()->model().readOut();
    EXPECT_EQ(readOut->index, 51u);
    EXPECT_TRUE(readOut->leading);
    EXPECT_EQ(readOut->rows.size(), 6u);
    QEvent leave(QEvent::Leave);
    // sendEvent delivers before it returns, so the read-out must be gone at once and no wait is
    // needed.
    QApplication::sendEvent(canvas, &leave);
    EXPECT_FALSE(view->chart()->model().readOut());

    // A tab narrows the lines and asks for nothing.
    const int sent = requests("ulvar_chartData");
    QTest::mouseClick(view->chart()->tabButton("RAYDIUM"), Qt::LeftButton);
    EXPECT_TRUE(view->chart()->tabButton("RAYDIUM")->isSelected());
    EXPECT_EQ(view->chart()->model().visible().size(), 1u);
    QTest::mouseClick(view->chart()->rangeButton("3M"), Qt::LeftButton);
    // The note changes with the click itself, so it is read before the wait below lets the answer
    // in.
    EXPECT_EQ(view->chart()->note()->text(), "Loading chart…");
    ASSERT_TRUE(eventually([&] { return !view->chart()->model().loading(); }));
    // sent was counted before the tab was clicked, so one more request covers both clicks: the
    // range asked once and the tab not at all. Had the tab asked too, this would be sent + 2.
    EXPECT_EQ(requests("ulvar_chartData"), sent + 1);
    EXPECT_TRUE(view->chart()->rangeButton("3M")->isSelected());
    EXPECT_FALSE(view->chart()->rangeButton("1Y")->isSelected());
}

TEST_F(Screens, TheInfoSheetOpensAndCloses)
{
    ReleasePoolView* view = overview();
    // The sheet is tracked twice, as an entry in the modal host and as showInfo in the model. Each
    // way of closing must clear both, so the test checks the pair after the button and again after
    // Escape.
    QTest::mouseClick(view->infoButton(), Qt::LeftButton);
    ASSERT_EQ(modals->count(), 1);
    EXPECT_EQ(modals->topId(), "release-pool:info");
    auto* sheet = qobject_cast<InfoSheet*>(modals->topContent());
    ASSERT_TRUE(sheet);
    EXPECT_EQ(sheet->width(), Theme::ipx(520));
    QTest::mouseClick(sheet->closeButton(), Qt::LeftButton);
    EXPECT_EQ(modals->count(), 0);
    EXPECT_FALSE(view->model().showInfo());
    // And again, by Escape this time.
    QTest::mouseClick(view->infoButton(), Qt::LeftButton);
    ASSERT_EQ(modals->count(), 1);
    // The key goes to the sheet's own content, so Escape has to work from inside the sheet.
    QTest::keyClick(modals->topContent(), Qt::Key_Escape);
    EXPECT_EQ(modals->count(), 0);
    EXPECT_FALSE(view->model().showInfo());
}

TEST_F(Screens, TheInfoSheetsWrappedLinesStandThreePointsApartBeyondTheFont)
{
    InfoSheet sheet;
    ASSERT_EQ(sheet.paragraphs().size(), 3u);
    // The sheet is 520 wide with 24 on either side, which leaves 472 for the text. Both labels are
    // measured at this width so that they wrap alike.
    const int width = Theme::ipx(520 - 2 * 24);
    for (QLabel* paragraph : sheet.paragraphs()) {
        // The same text in the same font and width, without the extra spacing.
        const QString text = QTextDocumentFragment::fromHtml(paragraph->text()).toPlainText();
        // A plain label serves as the measure: its height divided by the font's line spacing gives
        // the number of lines. The tags are stripped from the text first, because this label would
        // show them as characters and wrap differently.
        QLabel plain;
        plain.setFont(paragraph->font());
        plain.setWordWrap(true);
        plain.setTextFormat(Qt::PlainText);
        plain.setText(text);
        const int lines = plain.heightForWidth(width) / QFontMetrics(plain.font()).lineSpacing();
        // The extra space lies between lines, so n lines have n - 1 gaps: four lines make 3 × 3 =
        // 9 points. The tolerance of 1.5 takes up the rounding to whole pixels. A single line
        // would pass with no spacing at all, which is why the first paragraph is checked for
        // wrapping below.
        EXPECT_NEAR(paragraph->heightForWidth(width) - plain.heightForWidth(width), (lines - 1) * Theme::px(3), 1.5)
            << text.toStdString() << " in " << lines << " lines";
    }
    EXPECT_GE(sheet.paragraphs()[0]->heightForWidth(width), 2 * QFontMetrics(sheet.paragraphs()[0]->font()).lineSpacing())
        << "the first paragraph wraps, so the spacing shows";
}

TEST_F(Screens, ASnapshotPageDoesNotScrollAndShowsItsColumnFromTheTop)
{
    struct Row {
        bool snapshot;
        bool scrolls;
    };
    // Both pages get the same content, 1000 high in a page of 400, so the flag alone decides
    // whether it scrolls.
    for (const Row row : {Row{false, true}, Row{true, false}}) {
        RPPage page(row.snapshot);
        auto* tall = new QWidget(page.column());
        tall->setFixedHeight(1000);
        page.content()->addWidget(tall);
        page.resize(600, 400);
        page.show();
        ASSERT_TRUE(QTest::qWaitForWindowExposed(&page));
        // The scroll bar's range is known only after the layout has run, so pending events are
        // handled before it is read.
        QCoreApplication::processEvents();
        EXPECT_EQ(page.verticalScrollBar()->maximum() > 0, row.scrolls) << row.snapshot;
        EXPECT_EQ(page.verticalScrollBar()->isVisible(), row.scrolls) << row.snapshot;
        // A scroll bar clamps its value to its range. The scrolling page moves by 200, while the
        // snapshot's range ends at 0, so its value stays 0 and the column stays at the top.
        page.verticalScrollBar()->setValue(200);
        // The content starts 44 points from the page's top, wherever the wheel was.
        const QPoint top = page.column()->mapTo(&page, QPoint(0, 0));
        EXPECT_EQ(top.y(), row.scrolls ? Theme::ipx(44) - 200 : Theme::ipx(44)) << row.snapshot;
        if (!row.scrolls) {
            // The tall child does not stretch the column here: it keeps the viewport's size
            // although the child is 1000 high.
            EXPECT_EQ(page.widget()->size(), page.viewport()->size()) << "the column takes the page's height";
        }
    }
}

TEST_F(Screens, EscapeClosesTheHistorySheet)
{
    ReleasePoolView* view = overview();
    // Row 0 is the staked total, row 1 the sold one and row 2 its value in USD; the rows' buttons
    // choose which history opens.
    QTest::mouseClick(view->totalRow(0)->viewAllButton(), Qt::LeftButton);
    ASSERT_EQ(modals->count(), 1);
    EXPECT_EQ(modals->topId(), "release-pool:staked");
    auto* sheet = qobject_cast<ViewAllSheet*>(modals->topContent());
    ASSERT_TRUE(sheet);
    ASSERT_TRUE(eventually([&] { return !sheet->model().loading(); }));
    // 45 entries at 20 a page make three pages of 20, 20 and 5.
    EXPECT_EQ(sheet->footer()->text(), "Page 1 of 3 · 45 total");
    EXPECT_FALSE(sheet->previousButton()->isEnabled());
    ASSERT_TRUE(sheet->nextButton()->isEnabled());
    const auto rows = sheet->shownRows();
    // The header counts as a row, so a full page of 20 entries gives 21.
    ASSERT_EQ(rows.size(), 21);
    EXPECT_EQ(rows.front(), QStringList({"Wallet", "Category", "Phase", "Amount", "Date"}));
    // Counting the addresses keeps the font check honest: with no label starting with 0x the loop
    // would pass without comparing anything.
    int addresses = 0;
    for (QLabel* label : sheet->findChildren<QLabel*>())
        if (label->text().startsWith("0x")) {
            ++addresses;
            EXPECT_EQ(label->font().family(), Theme::monoFont(12.5).family()) << label->text().toStdString();
        }
    EXPECT_EQ(addresses, 20);
    QTest::mouseClick(sheet->nextButton(), Qt::LeftButton);
    // Page 2 is not the last of the three, so it is the running load that disables the button
    // here. This keeps a second click from asking for another page before the answer is in.
    EXPECT_FALSE(sheet->nextButton()->isEnabled());
    ASSERT_TRUE(eventually([&] { return !sheet->model().loading(); }));
    EXPECT_EQ(sheet->footer()->text(), "Page 2 of 3 · 45 total");
    QTest::keyClick(modals->topContent(), Qt::Key_Escape);
    EXPECT_EQ(modals->count(), 0);
    // The model must forget the open history as well as the modal host, as with the info sheet.
    EXPECT_FALSE(view->model().viewAll());

    // "Sold USD Value" opens the released sheet, as "Total Ulvar Sold" does.
    QTest::mouseClick(view->totalRow(2)->viewAllButton(), Qt::LeftButton);
    ASSERT_EQ(modals->count(), 1);
    EXPECT_EQ(modals->topId(), "release-pool:sold");
    QTest::mouseClick(qobject_cast<ViewAllSheet*>(modals->topContent())->closeButton(), Qt::LeftButton);
    EXPECT_EQ(modals->count(), 0);
}

TEST_F(Screens, AFailedFirstPageOffersRetry)
{
    // Only the release list fails, so the overview loads as usual and the error belongs to the
    // sheet alone. This answer carries a message, and the note shows it word for word.
    answerWith(maker, "GET", tesmoPath + "ulvar_listRelease", hostile("500 with a message"));
    ReleasePoolView* view = overview();
    QTest::mouseClick(view->totalRow(1)->viewAllButton(), Qt::LeftButton);
    auto* sheet = qobject_cast<ViewAllSheet*>(modals->topContent());
    ASSERT_TRUE(sheet);
    ASSERT_TRUE(eventually([&] { return !sheet->model().loading(); }));
    EXPECT_EQ(sheet->note()->text(), "Something broke");
    ASSERT_TRUE(sheet->retryButton()->isVisible());
    // Dropping the replaced route brings the server's usual answer back, so the retry gets a full
    // page: the header and 20 entries.
    maker.clearRoutes();
    QTest::mouseClick(sheet->retryButton(), Qt::LeftButton);
    ASSERT_TRUE(eventually([&] { return !sheet->model().loading(); }));
    EXPECT_EQ(sheet->shownRows().size(), 21);
}

TEST_F(Screens, ServerTextsArePlainText)
{
    // The categories arrive as a string that itself holds JSON, so they are parsed a second time
    // before the pill can show its name and percent. The markup sits in both layers.
    maker.reply("GET", tesmoPath + "ulvar_listphase", 200,
                R"({"status":"success","data":[{"phase":"<b>7</b>","categories":"[{\"categoryId\":1,\"categoryName\":\"<i>A</i>\",\"releasePercent\":5}]"}]})");
    // The summary fails with markup in its message, which takes the same test to the error row's
    // label.
    maker.reply("GET", tesmoPath + "ulvar_getSummary", 500, R"({"status":"error","message":"<a href='x'>Broken</a>"})");
    maker.reply("GET", tesmoPath + "ulvar_stakeHistory", 200,
                R"({"status":"success","data":{"data":[{"category":"<h1>Big</h1>","phase":"<b>2</b>"}],"meta":{"total":1,"last_page":1}}})");
    ReleasePoolView* view = overview();
    auto* card = view->phaseArea()->findChild<PhaseCard*>();
    ASSERT_TRUE(card);
    auto* name = card->findChild<QLabel*>("phaseName");
    ASSERT_TRUE(name);
    EXPECT_EQ(name->text(), "Phase <b>7</b>");
    // The text alone proves nothing, since QLabel::text() returns the string as it was set in
    // either format. By default a QLabel guesses the format and would draw this as bold, so the
    // label must have been set to plain text.
    EXPECT_EQ(name->textFormat(), Qt::PlainText);
    auto* pill = card->findChild<RPPill*>();
    ASSERT_TRUE(pill);
    EXPECT_EQ(pill->text(), "<i>A</i> 5%");
    ASSERT_TRUE(view->summaryError()->isVisible());
    EXPECT_EQ(view->summaryError()->message()->text(), "<a href='x'>Broken</a>");
    EXPECT_EQ(view->summaryError()->message()->textFormat(), Qt::PlainText);

    QTest::mouseClick(view->totalRow(0)->viewAllButton(), Qt::LeftButton);
    auto* sheet = qobject_cast<ViewAllSheet*>(modals->topContent());
    ASSERT_TRUE(sheet);
    ASSERT_TRUE(eventually([&] { return !sheet->model().loading(); }));
    const auto rows = sheet->shownRows();
    ASSERT_EQ(rows.size(), 2);
    // Row 0 is the header, so this is the Category cell of the single entry.
    EXPECT_EQ(rows[1][1], "<h1>Big</h1>");
    // Every label in the sheet is checked, fixed captions included, so a new label left at Qt's
    // default format fails here.
    for (QLabel* label : sheet->findChildren<QLabel*>()) EXPECT_EQ(label->textFormat(), Qt::PlainText) << label->text().toStdString();
}

TEST_F(Screens, PhaseAreaShowsSkeletonsThenCardsOrItsErrorCard)
{
    answerWith(maker, "GET", tesmoPath + "ulvar_listphase", hostile("503 without a message"));
    ReleasePoolView* view = overview();
    RPErrorRow* error = view->phasesError();
    ASSERT_TRUE(error);
    // With no message in the answer the text is made from the status code.
    EXPECT_EQ(error->message()->text(), "Unexpected response (503).");
    // The phases' failure stays in their own area: the summary was read, so the totals show their
    // figures.
    EXPECT_EQ(view->totalRow(0)->value()->text(), "1,250,000.50 Ulvar");
    maker.clearRoutes();
    // The error row is taken down by this click, so error must not be used after it. phasesError()
    // is null before the new answer arrives.
    QTest::mouseClick(error->retryButton(), Qt::LeftButton);
    // Until the list arrives the placeholders stand again.
    EXPECT_FALSE(view->phasesError());
    EXPECT_EQ(view->phaseArea()->findChildren<Skeleton*>().size(), 3);
    ASSERT_TRUE(eventually([&] { return !view->model().loading(); }));
    const auto cards = view->phaseArea()->findChildren<PhaseCard*>();
    ASSERT_EQ(cards.size(), 3);
    // These three statuses come from the cards' positions, so they hold whatever the dates in the
    // list are.
    EXPECT_EQ(cards[0]->texts().statusText, "Completed");
    EXPECT_EQ(cards[1]->texts().statusText, "Active");
    EXPECT_EQ(cards[2]->texts().statusText, "Scheduled");
    EXPECT_FALSE(cards[0]->dimmed());
    EXPECT_TRUE(cards[2]->dimmed());
}

TEST_F(Screens, AnUnreadSummaryShowsNoFiguresAndItsErrorStandsInThePiesPlace)
{
    // Handles the posted layout requests as overview() does. It has to run after each later load
    // too, before visibility and positions are read.
    auto settle = [] {
        for (int pass = 0; pass < 3; ++pass) QCoreApplication::sendPostedEvents(nullptr, QEvent::LayoutRequest);
    };
    auto totals = [](ReleasePoolView* view) {
        QStringList out;
        for (int i = 0; i < 3; ++i) out << view->totalRow(i)->value()->text();
        return out;
    };
    answerWith(maker, "GET", tesmoPath + "ulvar_getSummary", hostile("503 without a message"));
    ReleasePoolView* view = overview();
    EXPECT_EQ(totals(view), QStringList({"—", "—", "—"}));
    EXPECT_FALSE(view->pie()->isVisible()); // no "No sales data yet." for sales never read
    ASSERT_TRUE(view->summaryError()->isVisible());
    EXPECT_EQ(view->summaryError()->message()->text(), "Unexpected response (503).");
    // While nothing has been read the error stands above the totals; once there are figures to
    // keep, it moves below them. The two position checks in this test tell these cases apart.
    EXPECT_LT(view->summaryError()->y(), view->totalRow(0)->y());

    // Retry: a placeholder in the pie's place until the answer, then the pie and the figures.
    maker.clearRoutes();
    QTest::mouseClick(view->summaryError()->retryButton(), Qt::LeftButton);
    // Between the click and the answer the pie is back with its placeholder, and its empty text
    // stays hidden, because no sales are known to be absent yet.
    EXPECT_TRUE(view->pie()->isVisible());
    EXPECT_TRUE(view->pie()->placeholder()->isVisible());
    EXPECT_FALSE(view->pie()->empty()->isVisible());
    EXPECT_FALSE(view->summaryError()->isVisible());
    ASSERT_TRUE(eventually([&] { return !view->model().loading(); }));
    settle();
    EXPECT_TRUE(view->pie()->canvas()->isVisible());
    EXPECT_FALSE(view->pie()->placeholder()->isVisible());
    EXPECT_EQ(totals(view), QStringList({"1,250,000.50 Ulvar", "468,307.50 Ulvar", "$1,234,567.89 USD"}));

    // A later failure keeps what was read, with the error under the totals.
    answerWith(maker, "GET", tesmoPath + "ulvar_getSummary", hostile("500 with a message"));
    // After a success there is no retry button to click, so the load is started on the model
    // directly.
    view->model().load();
    ASSERT_TRUE(eventually([&] { return !view->model().loading(); }));
    settle();
    EXPECT_TRUE(view->pie()->canvas()->isVisible());
    EXPECT_EQ(totals(view)[0], "1,250,000.50 Ulvar");
    ASSERT_TRUE(view->summaryError()->isVisible());
    EXPECT_GT(view->summaryError()->y(), view->totalRow(2)->y());
}

// The window's least width is 900 points with the sidebar; a page wider than what is left would
// run past its edge, since the page does not scroll sideways.
TEST_F(Screens, NothingRunsPastThePagesEdgeAtAnyWidth)
{
    // Loaded in a narrow window first: the cards that replace the placeholders need more room.
    window->resize(1047, 900);
    ReleasePoolView* view = overview();
    // The parts that lie outside the page's width, by class name.
    auto outside = [&] {
        QList<QWidget*> parts;
        for (QWidget* part : std::initializer_list<QWidget*>{view->marketButton(), view->myStakesButton(), view->pie(), view->chart(),
                                                          view->totalRow(2)})
            parts.append(part);
        // The cards are looked up afresh on each call, since loading puts them in the
        // placeholders' stead and a kept list could miss them.
        for (PhaseCard* card : view->phaseArea()->findChildren<PhaseCard*>()) parts.append(card);
        std::string out;
        for (QWidget* part : parts) {
            // Positions are mapped into the view, because each part's own are relative to its
            // parent. QRect::right() is left + width - 1, so a part that ends flush with a view
            // 900 wide gives 899.
            const QRect shown(part->mapTo(view, QPoint(0, 0)), part->size());
            if (shown.left() < 0 || shown.right() > view->width()) out += std::string(part->metaObject()->className()) + " ";
        }
        return out;
    };
    EXPECT_TRUE(eventually([&] { return outside().empty(); })) << "loaded at 1047: " << outside();
    // The same loaded view goes through all the widths, the widest first and then narrower each
    // time, so what was fitted to a wide page has to shrink again.
    for (const int width : {1440, 1047, 900, 667}) {
        window->resize(width, 900);
        // The layout settles through the requests the new width posts.
        EXPECT_TRUE(eventually([&] { return outside().empty(); })) << width << ": " << outside();
    }
    // Once fitted, the page rests: fitting must not answer a layout request with another.
    struct Counter : QObject {
        int requests = 0;
        bool eventFilter(QObject*, QEvent* event) override
        {
            // The filter only counts. Returning false passes the event on to the column;
            // swallowing it would stop the very layout under test.
            if (event->type() == QEvent::LayoutRequest) ++requests;
            return false;
        }
    } counter;
    view->page()->column()->installEventFilter(&counter);
    // Turns of the event loop, not time: a request answered with another would come every turn.
    for (int turn = 0; turn < 10; ++turn) QCoreApplication::processEvents();
    // The counter is local while the page lives on in the window, so it is detached before its
    // count is read.
    view->page()->column()->removeEventFilter(&counter);
    // One request may still be left over from the last resize. A layout that kept asking would add
    // about one a turn, up to ten.
    EXPECT_LE(counter.requests, 1);
}

// A flow's least height is one row; what a width really needs comes from heightForWidth. Reporting
// the height at the least width made the page as tall as if every chip stood on its own row.
TEST_F(Screens, AFlowAsksNoMoreHeightThanItsWidthNeeds)
{
    QWidget holder;
    auto* chips = new FlowLayout(6, &holder);
    for (int i = 0; i < 3; ++i) {
        auto* chip = new QWidget(&holder);
        chip->setFixedSize(50, 20);
        chips->addWidget(chip);
    }
    // The least size is that of a single chip, whatever the number of chips.
    EXPECT_EQ(chips->minimumSize(), QSize(50, 20));
    // At 400 the row needs 3 × 50 + 2 × 6 = 162 and fits. At 60 two chips would need 106, so each
    // takes its own row and the height grows to 3 × 20 + 2 × 6 = 72.
    EXPECT_EQ(chips->heightForWidth(400), 20);
    EXPECT_GT(chips->heightForWidth(60), 20);
}
