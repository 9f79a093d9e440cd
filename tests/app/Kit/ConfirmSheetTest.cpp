// The delete-and-remove confirmation in a shown window's modal host: what it says, where the
// keyboard is, and that only its confirm button confirms.
#include <gtest/gtest.h>

#include <functional>
#include <memory>

#include <QApplication>
#include <QLabel>
#include <QTest>

#include "Kit/Button.hpp"
#include "Kit/ConfirmSheet.hpp"
#include "Kit/ModalHost.hpp"
#include "QtTestApp.hpp"
#include "SheetWindow.hpp"

using namespace kovra;

namespace {

// A presenter wired as the address book, the networks page and the account list wire theirs: the
// sheet's signals reach the "model", and a sheet closed another way (Escape) counts as a cancel.
class Confirmation : public ::testing::Test {
protected:
    void SetUp() override
    {
        test::qtApp();
        // SetUp has to stop when the window cannot be shown, since the sheet is built on it. A
        // plain call would carry on after a fatal failure inside the helper.
        ASSERT_NO_FATAL_FAILURE(test::showSheetWindow(window, host, {1000, 700}));
        sheet = new AppSheet(window.get(), [this]() -> QWidget* {
            auto* content = new ConfirmSheet({QStringLiteral("Delete Contact"),
                                              QStringLiteral("Remove \"treasury\" from your address book?"),
                                              QStringLiteral("Delete"), QStringLiteral("trash")});
            QObject::connect(content, &ConfirmSheet::cancelled, [this] { cancel(); });
            QObject::connect(content, &ConfirmSheet::confirmed, [this] {
                ++confirmed;
                // Cleared before the sheet closes: the presentedChanged handler below takes a
                // closing sheet for a cancel while this is true, so the other order would count
                // the confirm as a cancel too.
                asking = false;
                sheet->setPresented(false);
            });
            return content;
        });
        // Catches a close that neither button started: asking is still true then. After either
        // button it is already false, so nothing is counted twice.
        QObject::connect(sheet, &AppSheet::presentedChanged, [this](bool shown) {
            if (!shown && asking) cancel();
        });
        asking = true;
        sheet->setPresented(true);
        ASSERT_TRUE(shown());
    }

    // Reached from the Cancel button with the sheet still up, and from presentedChanged with it
    // already closed. asking goes false before setPresented, so closing cannot lead back here.
    void cancel()
    {
        ++cancelled;
        asking = false;
        sheet->setPresented(false);
    }
    // Null when the top content is missing or of another type, so one assertion covers both.
    ConfirmSheet* shown() const { return qobject_cast<ConfirmSheet*>(host->topContent()); }

    std::unique_ptr<QWidget> window;
    ModalHost* host = nullptr;
    AppSheet* sheet = nullptr;
    bool asking = false;
    int cancelled = 0;
    int confirmed = 0;
};

} // namespace

TEST_F(Confirmation, SaysWhatWillHappenWithCancelBesideTheRedConfirm)
{
    ConfirmSheet* content = shown();
    QStringList texts;
    for (QLabel* label : content->findChildren<QLabel*>()) texts << label->text();
    EXPECT_EQ(texts, (QStringList{"Delete Contact", "Remove \"treasury\" from your address book?"}));
    EXPECT_EQ(content->findChild<QLabel*>(QStringLiteral("message"))->text(), texts.value(1));
    EXPECT_EQ(content->cancelButton()->text(), "Cancel");
    EXPECT_EQ(content->cancelButton()->objectName(), "cancel");
    EXPECT_EQ(content->confirmButton()->text(), "Delete");
    EXPECT_EQ(content->confirmButton()->objectName(), "confirm");
    // The arguments are destructive, primary and pressed: the two buttons differ only in the
    // first.
    EXPECT_EQ(content->confirmButton()->look(), Button::smallLook(true, false, false));
    EXPECT_EQ(content->cancelButton()->look(), Button::smallLook(false, false, false));
    // Cancel sits left of confirm.
    EXPECT_LT(content->cancelButton()->geometry().right(), content->confirmButton()->geometry().left());
}

TEST_F(Confirmation, EachWayOutEndsTheAskOnce)
{
    struct Case {
        const char* name;
        std::function<void(ConfirmSheet&)> act;
        int cancelled;
        int confirmed;
    };
    const Case cases[] = {
        {"confirm clicked", [](ConfirmSheet& s) { QTest::mouseClick(s.confirmButton(), Qt::LeftButton); }, 0, 1},
        {"cancel clicked", [](ConfirmSheet& s) { QTest::mouseClick(s.cancelButton(), Qt::LeftButton); }, 1, 0},
        // The keyboard starts on Cancel, so Return never confirms by accident.
        {"Return", [](ConfirmSheet&) { QTest::keyClick(QApplication::focusWidget(), Qt::Key_Return); }, 1, 0},
        {"Escape", [](ConfirmSheet& s) { QTest::keyClick(&s, Qt::Key_Escape); }, 1, 0},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        // The first case finds the sheet still open from SetUp; later ones reopen what the case
        // before closed. The counters restart at 0 so that each row states the counts of its own
        // way out.
        cancelled = confirmed = 0;
        asking = true;
        sheet->setPresented(true);
        ConfirmSheet* content = shown();
        ASSERT_TRUE(content);
        // The Return case depends on this: it types into whichever widget has the focus, and with
        // Cancel focused that gives 1 cancel and 0 confirms.
        EXPECT_EQ(QApplication::focusWidget(), content->cancelButton());
        c.act(*content);
        EXPECT_EQ(cancelled, c.cancelled);
        EXPECT_EQ(confirmed, c.confirmed);
        EXPECT_FALSE(sheet->isPresented());
        EXPECT_FALSE(host->isShowingModal());
    }
}
