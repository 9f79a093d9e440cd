// The support page's real widgets offscreen over the application and the stand-in's desk: the
// sheet locked while a file uploads, Send disabled while a draft uploads, the close confirmation,
// the rating form, an image preview and the file chip of an image that fails, and portal texts as
// plain text.
#include <QApplication>
#include <QLabel>
#include <QPointer>
#include <QTest>
#include <QVBoxLayout>
#include <gtest/gtest.h>

#include "Kit/Button.hpp"
#include "Kit/Fields.hpp"
#include "Kit/ModalHost.hpp"
#include "Kit/Motion.hpp"
#include "Kit/Portal/ConfirmDialog.hpp"
#include "Kit/Spinner.hpp"
#include "Kit/WebImageLoader.hpp"
#include "SheetWindow.hpp"
#include "SupportApp.hpp"
#include "Views/Support/NewTicketSheet.hpp"
#include "Views/Support/SupportView.hpp"
#include "Views/Support/SupportWidgets.hpp"
#include "Views/Support/TicketDetailView.hpp"

using namespace kovra;
using namespace kovra::test;

namespace {

// Fixture that puts a real SupportView into a window of its own. A test calls shown() first and,
// when it needs a conversation, ticket() on the view it got back; modal sheets are watched through
// modals, and close questions through openQuestions().
class SupportViewTest : public SupportApp {
protected:
    void SetUp() override
    {
        SupportApp::SetUp();
        // gtest skips the body of a test whose SetUp failed fatally, so no test goes on to use
        // modals while it is still null.
        ASSERT_NO_FATAL_FAILURE(test::showSheetWindow(window, modals, QSize(1200, 900), false));
    }
    void TearDown() override
    {
        // A test that stops early at a failed ASSERT can leave a question open, so each is
        // rejected here while the window still exists. The loop runs over a returned copy, so
        // closing a dialog cannot disturb it.
        for (ConfirmDialog* dialog : openQuestions()) dialog->reject();
        // The view's model was built with portalHost and timers, so the widgets go before the base
        // class tears down.
        window.reset();
        SupportApp::TearDown();
    }
    SupportView& shown()
    {
        signIn(key0);
        auto* view = new SupportView(std::make_unique<SupportModel>(*portalHost, timers));
        // Adding the view to the layout makes the window its parent, so window.reset() deletes it
        // and callers must not delete the reference they get.
        window->layout()->addWidget(view);
        // EXPECT and not ASSERT, because gtest's fatal assertions return without a value and so
        // cannot be used in a function that returns one.
        EXPECT_TRUE(until([&] { return !view->model().showsLoading(); }));
        return *view;
    }
    TicketDetailView& ticket(SupportView& view, int64_t id)
    {
        view.model().open(id);
        // ticketView() is tested first: the poll can run before the page has built the ticket's
        // view, and only then is the model's ticket asked whether it is loading.
        EXPECT_TRUE(until([&] { return view.ticketView() && !view.model().ticket()->loading(); }));
        return *view.ticketView();
    }
    // Looks through the application's top-level widgets rather than the window's children, and
    // takes visible dialogs only, so one that was closed but not yet deleted is not counted.
    static std::vector<ConfirmDialog*> openQuestions()
    {
        std::vector<ConfirmDialog*> out;
        for (QWidget* widget : QApplication::topLevelWidgets())
            if (auto* dialog = qobject_cast<ConfirmDialog*>(widget); dialog && dialog->isVisible()) out.push_back(dialog);
        return out;
    }
    std::unique_ptr<QWidget> window;
    ModalHost* modals = nullptr;
};

} // namespace

TEST_F(SupportViewTest, TheSheetIsLockedWhileAFileUploads)
{
    SupportView& view = shown();
    QTest::mouseClick(view.newTicketButton(), Qt::LeftButton);
    ASSERT_TRUE(until([&] { return modals->isShowingModal(); }));
    auto* sheet = qobject_cast<NewTicketSheet*>(modals->topContent());
    ASSERT_NE(sheet, nullptr);
    // The baseline for the lock: an open sheet alone does not lock the modal, so the lock seen
    // further down comes from the upload.
    EXPECT_FALSE(modals->isTopLocked());

    Gate gate;
    // The 201 answer is held until gate.open(), which keeps the upload in progress for as long as
    // the checks need it.
    hold("POST", uploadPath, gate, 201, R"({"ok":true,"data":{"id":"att_9","filename":"shot.png"}})");
    // Stands in for the file picker, so the click below opens no native dialog and gets this one
    // path straight away.
    supportFileDialog() = [this](QWidget*) { return QStringList{file("shot.png", 10)}; };
    QTest::mouseClick(sheet->chooseButton(), Qt::LeftButton);
    // Waits for both ends: the request has reached the portal and the model counts the draft as
    // uploading.
    ASSERT_TRUE(until([&] { return gate.arrived() == 1 && view.model().sheetDrafts()->uploading(); }));
    EXPECT_TRUE(modals->isTopLocked());
    EXPECT_FALSE(sheet->createButton()->isEnabled());
    gate.open();
    ASSERT_TRUE(until([&] { return !view.model().sheetDrafts()->uploading(); }));
    EXPECT_FALSE(modals->isTopLocked());
    EXPECT_TRUE(sheet->createButton()->isEnabled());

    // A refused creation keeps the sheet and its input, and says why.
    portal().portal.reply("POST", portalPath + "support/tickets", 400, R"({"ok":false,"error":{"message":"<b>Desk closed</b>"}})");
    sheet->subject()->setText("Subject");
    sheet->description()->setPlainText("Text");
    QTest::mouseClick(sheet->createButton(), Qt::LeftButton);
    ASSERT_TRUE(until([&] { return sheet->errorLine()->isVisible(); }));
    EXPECT_EQ(sheet->errorLine()->text(), "<b>Desk closed</b>");
    // QLabel's default format guesses, and would render this message as bold text without its
    // tags; the plain format is what keeps the portal's markup literal.
    EXPECT_EQ(sheet->errorLine()->findChildren<QLabel*>().back()->textFormat(), Qt::PlainText);
    EXPECT_EQ(sheet->subject()->text(), "Subject");
    EXPECT_TRUE(modals->isShowingModal());
    QTest::mouseClick(sheet->cancelButton(), Qt::LeftButton);
    EXPECT_TRUE(until([&] { return !modals->isShowingModal(); }));
}

TEST_F(SupportViewTest, SendWaitsForUploadsAndCloseAsksFirst)
{
    SupportView& view = shown();
    TicketDetailView& detail = ticket(view, 501);
    EXPECT_TRUE(detail.composer()->isVisible());
    Gate gate;
    hold("POST", uploadPath, gate, 201, R"({"ok":true,"data":{"id":"att_9","filename":"a.png"}})");
    supportFileDialog() = [this](QWidget*) { return QStringList{file("a.png", 10)}; };
    QTest::mouseClick(detail.attachButton(), Qt::LeftButton);
    ASSERT_TRUE(until([&] { return gate.arrived() == 1 && view.model().ticket()->drafts().uploading(); }));
    // The poll watched the model, not the button; this extra pass lets queued updates reach the
    // widget before it is read.
    QCoreApplication::processEvents();
    EXPECT_FALSE(detail.sendButton()->isEnabled());
    gate.open();
    // No reply text has been typed, so the finished attachment alone is enough to enable Send.
    ASSERT_TRUE(until([&] { return detail.sendButton()->isEnabled(); }));

    // Close asks in the kit's box, once however often it is pressed; Cancel sends nothing.
    const int closesBefore = portalRequests("POST", "support/tickets/501/close");
    QTest::mouseClick(detail.closeButton(), Qt::LeftButton);
    // Pressed again with no wait in between, so the second press must not add a second question.
    QTest::mouseClick(detail.closeButton(), Qt::LeftButton);
    ASSERT_TRUE(until([&] { return detail.closeQuestion() && detail.closeQuestion()->isVisible(); }));
    EXPECT_EQ(openQuestions().size(), 1u);
    EXPECT_EQ(detail.closeQuestion()->message(), "Close this ticket?");
    EXPECT_EQ(detail.closeQuestion()->windowTitle(), "Kovra Desktop");
    QTest::mouseClick(detail.closeQuestion()->cancelButton(), Qt::LeftButton);
    ASSERT_TRUE(until([&] { return openQuestions().empty(); }));
    EXPECT_TRUE(detail.composer()->isVisible());
    QTest::mouseClick(detail.closeButton(), Qt::LeftButton);
    ASSERT_TRUE(until([&] { return openQuestions().size() == 1; }));
    QTest::mouseClick(openQuestions().front()->okButton(), Qt::LeftButton);
    ASSERT_TRUE(until([&] { return detail.feedbackForm()->isVisible(); }));
    // Counted from closesBefore, so across the three presses of Close, one Cancel and one OK the
    // total may rise by exactly one.
    EXPECT_EQ(portalRequests("POST", "support/tickets/501/close"), closesBefore + 1) << "Cancel sent nothing, OK one close";
    EXPECT_FALSE(detail.composer()->isVisible());
    // No star is chosen yet, so there is no rating to send.
    EXPECT_FALSE(detail.rateButton()->isEnabled());
    QTest::mouseClick(detail.star(4), Qt::LeftButton);
    EXPECT_TRUE(detail.rateButton()->isEnabled());
    QTest::mouseClick(detail.rateButton(), Qt::LeftButton);
    ASSERT_TRUE(until([&] { return detail.feedbackGiven() && detail.feedbackGiven()->isVisible(); }));
    // star(4) leads to four lit stars, so its argument is the rating itself, counted from one; a
    // zero-based index would have lit five.
    EXPECT_EQ(detail.feedbackGiven()->findChildren<QLabel*>(QStringLiteral("starLit")).size(), 4);
}

TEST_F(SupportViewTest, ACloseQuestionGoesWithTheTicketItAskedAbout)
{
    SupportView& view = shown();
    TicketDetailView& detail = ticket(view, 501);
    const int closesBefore = portalRequests("POST", "support/tickets/501/close");
    QTest::mouseClick(detail.closeButton(), Qt::LeftButton);
    ASSERT_TRUE(until([&] { return !openQuestions().empty(); }));
    // QPointer turns null when its object is deleted, so the wait below proves the dialog was
    // destroyed and not merely hidden.
    QPointer<ConfirmDialog> question = openQuestions().front();
    view.model().back();
    ASSERT_TRUE(until([&] { return question.isNull() && !view.ticketView(); }));
    // The list reloads, but no close goes out for the ticket that is no longer shown.
    view.model().open(501);
    ASSERT_TRUE(until([&] { return view.ticketView() && !view.model().ticket()->loading(); }));
    // Checked only after the ticket was opened and loaded afresh, which gives a stray close
    // request time to show up in the count.
    EXPECT_EQ(portalRequests("POST", "support/tickets/501/close"), closesBefore);
    EXPECT_TRUE(view.ticketView()->composer()->isVisible());
}

TEST_F(SupportViewTest, AnImagePreviewAndTheChipOfOneThatFails)
{
    // The shared loader outlives a single test, so pictures cached earlier are dropped and these
    // previews have to load their own.
    WebImageLoader::shared().clearCache();
    SupportView& view = shown();
    TicketDetailView& detail = ticket(view, 501);
    // The seed: the user's picture, then support's PDF and picture.
    QList<AttachmentPreview*> previews;
    // The previews are looked up anew on each poll, and the count is tested before any index is
    // used. Entries 0 and 2 are the pictures, entry 1 the PDF.
    ASSERT_TRUE(until([&] {
        previews = detail.findChildren<AttachmentPreview*>();
        return previews.size() == 3 && previews[0]->showsImage() && previews[2]->showsImage();
    }));
    EXPECT_FALSE(previews[1]->showsImage());
    // A file that is no picture shows no image but can still be opened with a click.
    EXPECT_TRUE(previews[1]->opens());

    // The flag says whether a click may open the address. A web address stays usable though its
    // picture cannot load; an empty address and the javascript and file schemes must not open.
    const std::vector<std::pair<SupportFormat::Attachment, bool>> cases = {
        {{"http://127.0.0.1:1/none.png", "image/png", "gone.png"}, true},
        {{"", "image/png", "nowhere.png"}, false},
        {{"javascript:alert(1)", "image/png", "script.png"}, false},
        {{"file:///etc/passwd", "text/plain", "passwd"}, false},
    };
    int opened = 0;
    // Replaces the real opener, so a click is counted and no browser starts; the comma expression
    // counts first and then returns true.
    AttachmentPreview::linkOpener() = [&](const QString&) { return ++opened, true; };
    for (const auto& [attachment, opens] : cases) {
        AttachmentPreview preview(attachment);
        // The preview has no layout to size it, so it takes its own size hint and the click lands
        // inside it.
        preview.resize(preview.sizeHint());
        QCoreApplication::processEvents();
        EXPECT_FALSE(preview.showsImage()) << attachment.filename;
        EXPECT_EQ(preview.opens(), opens) << attachment.filename;
        QTest::mouseClick(&preview, Qt::LeftButton);
    }
    // Four chips were clicked and one may open, so a single call also shows that the other three
    // never reached the opener.
    EXPECT_EQ(opened, 1);
}

// A detail answer that is no object is no ticket: the page shows the "not found" panel in place
// of the conversation, and the next sound answer brings the conversation back.
TEST_F(SupportViewTest, ADetailAnswerThatIsNoObjectShowsNotFound)
{
    SupportView& view = shown();
    TicketDetailView& detail = ticket(view, 501);
    TicketModel& conversation = *view.model().ticket();
    ASSERT_TRUE(detail.conversation()->isVisible());
    const std::string path = portalPath + "support/tickets/501";
    // Two cases carry a sound ticket in the wrong wrapping, one inside an array and one as JSON
    // text in a string; neither may be unpacked into a ticket.
    const std::vector<std::pair<std::string, std::string>> cases = {
        {"an array", R"({"ok":true,"data":[{"ticket":{"ticket_id":501}}]})"},
        {"an empty array", R"({"ok":true,"data":[]})"},
        {"a string", R"({"ok":true,"data":"{\"ticket\":{\"ticket_id\":501}}"})"},
        {"null", R"({"ok":true,"data":null})"},
        {"a number", R"({"ok":true,"data":501})"},
        {"a boolean", R"({"ok":true,"data":true})"},
        {"no data", R"({"ok":true})"},
        {"a top-level array", R"([{"ticket":{"ticket_id":501}}])"},
    };
    for (const auto& [name, body] : cases) {
        SCOPED_TRACE(name);
        // Back to the stand-in's own answer first, so each case turns a shown ticket into none.
        portal().portal.clearRoutes();
        conversation.load();
        ASSERT_TRUE(until([&] { return !conversation.loading() && conversation.detail() && detail.conversation()->isVisible(); }));

        portal().portal.reply("GET", path, 200, body);
        const int loadsBefore = portalRequests("GET", "support/tickets/501");
        conversation.load();
        // An idle model also reports that it is not loading, so the count must rise as well;
        // otherwise the wait could pass before the request went out.
        ASSERT_TRUE(until([&] { return portalRequests("GET", "support/tickets/501") > loadsBefore && !conversation.loading(); }));
        ASSERT_TRUE(until([&] { return detail.problemPanel()->isVisible(); }));
        EXPECT_EQ(conversation.problem(), "Ticket not found.");
        EXPECT_FALSE(conversation.detail().has_value());
        EXPECT_EQ(detail.problemPanel()->findChild<SupportErrorLine*>()->text(), "Ticket not found.");
        EXPECT_FALSE(detail.conversation()->isVisible());
        // With the two checks above, this shows that the problem panel replaces the other panels
        // and does not sit beside them.
        EXPECT_FALSE(detail.loadingPanel()->isVisible());
    }
}

// Work under way shows the kit's spinner: the ticket's loading panel, the chip of a file still
// uploading, and the send button while the reply goes out (the paper plane otherwise).
TEST_F(SupportViewTest, SpinnersShowWhileWorkRuns)
{
    SupportView& view = shown();
    Gate loading;
    hold("GET", portalPath + "support/tickets/501", loading, 200,
         R"({"ok":true,"data":{"ticket":{"ticket_id":501,"subject":"Held","status":"open"},"messages":[]}})");
    view.model().open(501);
    ASSERT_TRUE(until([&] { return view.ticketView() && loading.arrived() == 1; }));
    TicketDetailView& detail = *view.ticketView();
    // Asserted first because the next line dereferences the same lookup.
    ASSERT_NE(detail.loadingPanel()->findChild<Spinner*>(), nullptr);
    EXPECT_TRUE(until([&] { return detail.loadingPanel()->findChild<Spinner*>()->isVisible(); }));
    loading.open();
    ASSERT_TRUE(until([&] { return detail.conversation()->isVisible(); }));
    portal().portal.clearRoutes();

    Gate upload;
    hold("POST", uploadPath, upload, 201, R"({"ok":true,"data":{"id":"att_9","filename":"a.png"}})");
    supportFileDialog() = [this](QWidget*) { return QStringList{file("a.png", 10)}; };
    QTest::mouseClick(detail.attachButton(), Qt::LeftButton);
    ASSERT_TRUE(until([&] { return upload.arrived() == 1 && detail.findChild<Spinner*>("draftUploading"); }));
    upload.open();
    ASSERT_TRUE(until([&] { return detail.sendButton()->isEnabled(); }));
    // findChild also finds hidden widgets, so null means the spinner was removed and not just
    // hidden.
    EXPECT_EQ(detail.findChild<Spinner*>("draftUploading"), nullptr);

    EXPECT_FALSE(detail.sendButton()->busy());
    EXPECT_EQ(detail.sendButton()->text(), "Send");
    Gate sending;
    // The held answer is a refusal, so the test also covers the button returning to rest after a
    // failed send.
    hold("POST", portalPath + "support/tickets/501/messages", sending, 409, R"({"ok":false,"error":{"message":"Held"}})");
    QTest::mouseClick(detail.sendButton(), Qt::LeftButton);
    ASSERT_TRUE(until([&] { return sending.arrived() == 1; }));
    EXPECT_TRUE(detail.sendButton()->busy());
    EXPECT_EQ(detail.sendButton()->text(), "Sending…");
    sending.open();
    ASSERT_TRUE(until([&] { return !view.model().ticket()->sending(); }));
    EXPECT_FALSE(detail.sendButton()->busy());
    EXPECT_EQ(detail.sendButton()->text(), "Send");
}
