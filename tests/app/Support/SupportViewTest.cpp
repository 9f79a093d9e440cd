// The support page's real widgets offscreen over the application and the stand-in's desk: the
// sheet locked while a file uploads, Send disabled while a draft uploads, the close confirmation,
// the rating form, an image preview and the file chip of an image that fails, and portal texts as
// plain text.
#include <QLabel>
#include <QTest>
#include <QVBoxLayout>
#include <gtest/gtest.h>

#include "Kit/Button.hpp"
#include "Kit/Fields.hpp"
#include "Kit/ModalHost.hpp"
#include "SheetWindow.hpp"
#include "Kit/Motion.hpp"
#include "Kit/WebImageLoader.hpp"
#include "SupportApp.hpp"
#include "Views/Support/NewTicketSheet.hpp"
#include "Views/Support/SupportView.hpp"
#include "Views/Support/SupportWidgets.hpp"
#include "Views/Support/TicketDetailView.hpp"

using namespace kovra;
using namespace kovra::test;

namespace {

class SupportViewTest : public SupportApp {
protected:
    void SetUp() override
    {
        SupportApp::SetUp();
        ASSERT_NO_FATAL_FAILURE(test::showSheetWindow(window, modals, QSize(1200, 900), false));
    }
    void TearDown() override
    {
        window.reset();
        SupportApp::TearDown();
    }
    SupportView& shown()
    {
        signIn(key0);
        auto* view = new SupportView(std::make_unique<SupportModel>(*portalHost, timers));
        window->layout()->addWidget(view);
        EXPECT_TRUE(until([&] { return !view->model().showsLoading(); }));
        return *view;
    }
    TicketDetailView& ticket(SupportView& view, int64_t id)
    {
        view.model().open(id);
        EXPECT_TRUE(until([&] { return view.ticketView() && !view.model().ticket()->loading(); }));
        return *view.ticketView();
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
    EXPECT_FALSE(modals->isTopLocked());

    auto gate = std::make_shared<Gate>();
    hold("POST", uploadPath, gate, 201, R"({"ok":true,"data":{"id":"att_9","filename":"shot.png"}})");
    supportFileDialog() = [this](QWidget*) { return QStringList{file("shot.png", 10)}; };
    QTest::mouseClick(sheet->chooseButton(), Qt::LeftButton);
    ASSERT_TRUE(until([&] { return gate->arrived == 1 && view.model().sheetDrafts()->uploading(); }));
    EXPECT_TRUE(modals->isTopLocked());
    EXPECT_FALSE(sheet->createButton()->isEnabled());
    gate->open = true;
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
    auto gate = std::make_shared<Gate>();
    hold("POST", uploadPath, gate, 201, R"({"ok":true,"data":{"id":"att_9","filename":"a.png"}})");
    supportFileDialog() = [this](QWidget*) { return QStringList{file("a.png", 10)}; };
    QTest::mouseClick(detail.attachButton(), Qt::LeftButton);
    ASSERT_TRUE(until([&] { return gate->arrived == 1 && view.model().ticket()->drafts().uploading(); }));
    QCoreApplication::processEvents();
    EXPECT_FALSE(detail.sendButton()->isEnabled());
    gate->open = true;
    ASSERT_TRUE(until([&] { return detail.sendButton()->isEnabled(); }));

    int asked = 0;
    TicketDetailView::confirmClose() = [&](QWidget*) { return ++asked, false; };
    const int closesBefore = portalRequests("POST", "support/tickets/501/close");
    QTest::mouseClick(detail.closeButton(), Qt::LeftButton);
    EXPECT_EQ(asked, 1);
    EXPECT_EQ(portalRequests("POST", "support/tickets/501/close"), closesBefore);
    TicketDetailView::confirmClose() = [&](QWidget*) { return ++asked, true; };
    QTest::mouseClick(detail.closeButton(), Qt::LeftButton);
    ASSERT_TRUE(until([&] { return detail.feedbackForm()->isVisible(); }));
    EXPECT_FALSE(detail.composer()->isVisible());
    EXPECT_FALSE(detail.rateButton()->isEnabled());
    QTest::mouseClick(detail.star(4), Qt::LeftButton);
    EXPECT_TRUE(detail.rateButton()->isEnabled());
    QTest::mouseClick(detail.rateButton(), Qt::LeftButton);
    ASSERT_TRUE(until([&] { return detail.feedbackGiven() && detail.feedbackGiven()->isVisible(); }));
    EXPECT_EQ(detail.feedbackGiven()->findChildren<QLabel*>(QStringLiteral("starLit")).size(), 4);
}

TEST_F(SupportViewTest, AnImagePreviewAndTheChipOfOneThatFails)
{
    WebImageLoader::shared().clearCache();
    SupportView& view = shown();
    TicketDetailView& detail = ticket(view, 501);
    // The seed: the user's picture, then support's PDF and picture.
    QList<AttachmentPreview*> previews;
    ASSERT_TRUE(until([&] {
        previews = detail.findChildren<AttachmentPreview*>();
        return previews.size() == 3 && previews[0]->showsImage() && previews[2]->showsImage();
    }));
    EXPECT_FALSE(previews[1]->showsImage());
    EXPECT_TRUE(previews[1]->opens());

    const std::vector<std::pair<SupportFormat::Attachment, bool>> cases = {
        {{"http://127.0.0.1:1/none.png", "image/png", "gone.png"}, true},
        {{"", "image/png", "nowhere.png"}, false},
        {{"javascript:alert(1)", "image/png", "script.png"}, false},
        {{"file:///etc/passwd", "text/plain", "passwd"}, false},
    };
    int opened = 0;
    AttachmentPreview::linkOpener() = [&](const QString&) { return ++opened, true; };
    for (const auto& [attachment, opens] : cases) {
        AttachmentPreview preview(attachment);
        preview.resize(preview.sizeHint());
        QCoreApplication::processEvents();
        EXPECT_FALSE(preview.showsImage()) << attachment.filename;
        EXPECT_EQ(preview.opens(), opens) << attachment.filename;
        QTest::mouseClick(&preview, Qt::LeftButton);
    }
    EXPECT_EQ(opened, 1);
}
