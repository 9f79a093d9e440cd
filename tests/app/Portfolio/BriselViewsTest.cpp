// The real widgets offscreen: the reposition dialog in the window's modal host over the
// stand-in's portal (typing, MAX, the red row, notices, submitting, the lock, refusals, Done),
// the Brisel vault card and the shrink-to-fit label.
#include <gtest/gtest.h>

#include <QAbstractButton>
#include <QLabel>
#include <QLineEdit>
#include <QVBoxLayout>

#include "Kit/Button.hpp"
#include "Kit/ModalHost.hpp"
#include "Kit/Motion.hpp"
#include "Kit/Portal/BriselPreviewBadge.hpp"
#include "Kit/Portal/FitLabel.hpp"
#include "Kit/Theme.hpp"
#include "PortfolioRig.hpp"
#include "Views/Portfolio/BriselRepositionDialog.hpp"
#include "Views/Portfolio/BriselVaultSummary.hpp"

using namespace kovra;
using namespace kovra::VantriPortfolio;

namespace {

// Runs the dialog as the window does: the sheet calls the factory for a model when it is
// presented, and the host holds the resulting dialog. Tests change the portal or given first, then
// present.
class RepositionDialog : public ::testing::Test {
protected:
    test::PortfolioRig portal;
    std::optional<RepositionState> given;
    std::unique_ptr<QWidget> window;
    // Plain pointers into the tree under window; they are not to be used after window is reset.
    QWidget* presenter = nullptr;
    ModalHost* host = nullptr;
    AppSheet* sheet = nullptr;

    void SetUp() override
    {
        // Without animation, opening and closing take effect at once, so tests can check the sheet
        // right after a click.
        Motion::setAnimated(false);
        window = std::make_unique<QWidget>();
        window->resize(1100, 760);
        auto* column = new QVBoxLayout(window.get());
        presenter = new QWidget(window.get());
        column->addWidget(presenter);
        host = new ModalHost(window.get());
        // The lambda captures this, so it reads given at the time a dialog is built. A test may
        // set it after SetUp and see it in the next dialog.
        sheet = BriselRepositionDialog::sheet(presenter, [this] {
            return new RepositionDialogModel(portal.services(), 5797.3, given);
        });
        window->show();
        window->activateWindow();
        // Waits up to 30 s for the window to be active. A failure here ends SetUp and the test
        // body is not run.
        ASSERT_TRUE(QTest::qWaitForWindowActive(window.get(), 30'000));
    }
    // The dialog and its model go first, while the portal they talk to still exists.
    void TearDown() override { window.reset(); }

    // Presents the dialog and waits until it knows what may move.
    BriselRepositionDialog* open()
    {
        // Closing first makes a second call build a new dialog and model, which read the portal's
        // state afresh. A dialog pointer from an earlier call is stale after this.
        sheet->setPresented(false);
        sheet->setPresented(true);
        auto* dialog = qobject_cast<BriselRepositionDialog*>(host->topContent());
        // EXPECT and not ASSERT, because ASSERT can't be used in a function that returns a value.
        // A caller therefore gets null when something else is on top.
        EXPECT_TRUE(dialog);
        if (dialog) {
            EXPECT_TRUE(test::settles([&] { return !dialog->model().isLoading(); }));
        }
        return dialog;
    }
    static void type(BriselRepositionDialog* dialog, const QString& text)
    {
        // Replaces the text by keystrokes, as a person would, so the field's filtering and the
        // dialog's updates run. Setting the text from code would not count as an edit in a
        // QLineEdit.
        dialog->amountField()->selectAll();
        QTest::keyClick(dialog->amountField(), Qt::Key_Backspace);
        QTest::keyClicks(dialog->amountField(), text);
    }
    // The modal's frame around the dialog, whose height the size checks follow. Something must be
    // presented, or there is no content to ask for its parent.
    QWidget* frame() const { return host->topContent()->parentWidget(); }
};

} // namespace

TEST_F(RepositionDialog, TypingMaxAndTheRedRow)
{
    BriselRepositionDialog* dialog = open();
    ASSERT_TRUE(dialog);
    EXPECT_EQ(dialog->availableLabel()->text(), "$1,500.25");
    EXPECT_TRUE(dialog->alreadyLabel()->isVisible());
    EXPECT_EQ(dialog->alreadyLabel()->text(), "$1,000.00");
    EXPECT_EQ(dialog->primaryButton()->text(), "Confirm & sign");
    EXPECT_FALSE(dialog->primaryButton()->isEnabled());
    EXPECT_FALSE(dialog->badge()->isVisible());

    // The letter and the second point are dropped and the rest is kept in order: 12, then .5, then
    // 3 gives 12.53.
    QTest::keyClicks(dialog->amountField(), "12a.5.3");
    EXPECT_EQ(dialog->amountField()->text(), "12.53");
    EXPECT_EQ(dialog->destinationLabel()->text(), "$12.53");
    EXPECT_EQ(dialog->signerLabel()->text(), QString::fromStdString(TextCase::lower(portal.key0.address)));
    EXPECT_TRUE(dialog->primaryButton()->isEnabled());

    // Typing inside the text: the cursor stays where the person typed.
    type(dialog, "125");
    // The cursor stands after the 1 of 125. The x is refused and the point goes in, giving 1.25
    // with the cursor at 2; a field that rewrote its text carelessly would leave it at the end, at
    // 4.
    dialog->amountField()->setCursorPosition(1);
    QTest::keyClicks(dialog->amountField(), "x.");
    EXPECT_EQ(dialog->amountField()->text(), "1.25");
    EXPECT_EQ(dialog->amountField()->cursorPosition(), 2);

    QTest::mouseClick(dialog->maxButton(), Qt::LeftButton);
    // MAX writes a bare number, with no dollar sign or thousands separator, so the field can read
    // it back. The full balance itself is not too big.
    EXPECT_EQ(dialog->amountField()->text(), "1500.25");
    EXPECT_FALSE(dialog->warnsTooBig());

    type(dialog, "1500.26"); // one cent over
    EXPECT_TRUE(dialog->warnsTooBig());
    EXPECT_FALSE(dialog->primaryButton()->isEnabled());
    type(dialog, "1500.25");
    EXPECT_FALSE(dialog->warnsTooBig());
    EXPECT_TRUE(dialog->primaryButton()->isEnabled());

    // The first figure is what can move and the second what the vault already holds. It is set
    // before open() because the model receives it when it is built.
    given = RepositionState{2000, 0, true, false, false, false};
    dialog = open();
    QTest::mouseClick(dialog->maxButton(), Qt::LeftButton);
    EXPECT_EQ(dialog->amountField()->text(), "2000");
    EXPECT_FALSE(dialog->alreadyLabel()->isVisible()); // nothing in the vault yet
}

TEST_F(RepositionDialog, WhileLoadingOnlyTheFieldWorks)
{
    test::Gate gate;
    // Held before the dialog is presented, since loading starts with it. This test presents the
    // sheet itself: open() would wait for a load that can't end while the gate is shut.
    portal.rig.hold("GET", "/api/v2/portal/brisel/reposition/availability", gate);
    sheet->setPresented(true);
    auto* dialog = qobject_cast<BriselRepositionDialog*>(host->topContent());
    ASSERT_TRUE(dialog);
    EXPECT_EQ(dialog->primaryButton()->text(), "Loading balance…");
    EXPECT_FALSE(dialog->primaryButton()->isEnabled());
    EXPECT_FALSE(dialog->maxButton()->isEnabled());
    EXPECT_EQ(dialog->availableLabel()->text(), "loading balance…");
    gate.open();
    EXPECT_TRUE(test::settles([&] { return dialog->maxButton()->isEnabled(); }));
}

TEST_F(RepositionDialog, NoticesOfWhatCannotMove)
{
    // The portal is changed before open() each time, because the dialog learns what may move while
    // it loads.
    portal.availability("in_progress", true);
    BriselRepositionDialog* dialog = open();
    EXPECT_TRUE(dialog->noticeLabel()->isVisible());
    EXPECT_EQ(dialog->noticeLabel()->text(), "A reposition is already in progress. Try again once it completes.");
    portal.availability("in_progress", false);
    portal.availability("enabled", false);
    dialog = open();
    EXPECT_EQ(dialog->noticeLabel()->text(), "Reposition into Brisel isn\u2019t enabled for this portfolio yet.");
    // 10 is well within the balance, so the button stays disabled for the portfolio's sake and not
    // for the amount's.
    type(dialog, "10");
    EXPECT_FALSE(dialog->primaryButton()->isEnabled());
    portal.availability("enabled", true);
    dialog = open();
    // The disabled button says why until an amount that can move is typed.
    EXPECT_TRUE(dialog->noticeLabel()->isVisible());
    EXPECT_EQ(dialog->noticeLabel()->text(), "Enter an amount greater than zero.");
    type(dialog, "10");
    EXPECT_TRUE(dialog->primaryButton()->isEnabled());
    EXPECT_FALSE(dialog->noticeLabel()->isVisible());
}

TEST_F(RepositionDialog, ConfirmLeadsToTheQueuedViewAndDoneCloses)
{
    BriselRepositionDialog* dialog = open();
    type(dialog, "250");
    QTest::mouseClick(dialog->primaryButton(), Qt::LeftButton);
    ASSERT_TRUE(test::settles([&] { return dialog->queuedView()->isVisible(); }));
    EXPECT_FALSE(dialog->form()->isVisible());
    EXPECT_EQ(dialog->queuedLabel()->text(), "$250.00 is queued to move into Brisel.");
    EXPECT_DOUBLE_EQ(portal.buffer(), 85.4 + 250);
    // The modal takes the queued view's size.
    EXPECT_TRUE(test::settles([&] { return frame()->height() == frame()->sizeHint().height(); }));
    QTest::mouseClick(dialog->doneButton(), Qt::LeftButton);
    EXPECT_FALSE(sheet->isPresented());
    // The host is empty as well: the dialog is gone and not merely hidden.
    EXPECT_EQ(host->count(), 0);
}

TEST_F(RepositionDialog, NothingClosesItWhileASignedRequestIsOnItsWay)
{
    test::Gate gate;
    portal.rig.hold("POST", "/api/v2/portal/brisel/reposition", gate);
    BriselRepositionDialog* dialog = open();
    type(dialog, "40");
    QTest::mouseClick(dialog->primaryButton(), Qt::LeftButton);
    // The request must have reached the gate before the attempts to close, or they might be tested
    // before anything was on its way.
    ASSERT_TRUE(gate.held(1));
    EXPECT_EQ(dialog->primaryButton()->text(), "Waiting for signature…");
    EXPECT_FALSE(dialog->primaryButton()->isEnabled());

    // Three ways out are tried in turn: a click near the window's corner, outside the dialog, then
    // Escape, then the close button. The sheet stays presented with the same dialog on top.
    QTest::mouseClick(host, Qt::LeftButton, {}, QPoint(5, 5)); // the backdrop
    QTest::keyClick(window.get(), Qt::Key_Escape);
    QTest::mouseClick(dialog->closeButton(), Qt::LeftButton);
    EXPECT_TRUE(sheet->isPresented());
    EXPECT_EQ(host->topContent(), dialog);

    gate.open();
    ASSERT_TRUE(test::settles([&] { return dialog->queuedView()->isVisible(); }));
    // The outcome seen, the dialog closes as usual.
    QTest::mouseClick(host, Qt::LeftButton, {}, QPoint(5, 5));
    EXPECT_FALSE(sheet->isPresented());
}

TEST_F(RepositionDialog, ARefusalShowsTheErrorBox)
{
    BriselRepositionDialog* dialog = open();
    EXPECT_FALSE(dialog->errorLabel()->isVisible());
    type(dialog, "250");
    const int before = frame()->height();
    // Changed after the dialog has loaded, so the form still takes the move as possible and the
    // refusal comes in answer to the signed request.
    portal.availability("in_progress", true);
    QTest::mouseClick(dialog->primaryButton(), Qt::LeftButton);
    ASSERT_TRUE(test::settles([&] { return dialog->errorLabel()->isVisible(); }));
    EXPECT_EQ(dialog->errorLabel()->text(), "A reposition is already in progress.");
    EXPECT_TRUE(dialog->form()->isVisible());
    // The portal has answered, so the outcome is known and the button returns to its first text,
    // unlike the case below where no answer came.
    EXPECT_EQ(dialog->primaryButton()->text(), "Confirm & sign");
    // The box is shown whole: the modal grows to hold it.
    EXPECT_TRUE(test::settles([&] { return frame()->height() > before; }));
    // Escape closes it again once nothing is on its way.
    QTest::keyClick(window.get(), Qt::Key_Escape);
    EXPECT_FALSE(sheet->isPresented());
}

// A signed request that got no answer may be queued: the dialog says so and offers no second one.
TEST_F(RepositionDialog, NoAnswerLeavesNothingToSendAgain)
{
    BriselRepositionDialog* dialog = open();
    type(dialog, "30");
    // The answer is one byte over the client's limit. It is thrown away despite status 200, and
    // the dialog can't tell whether the move was queued.
    portal.fault("POST", "brisel/reposition", 200, std::string(VantriClient::maximumAnswerBytes + 1, ' '));
    QTest::mouseClick(dialog->primaryButton(), Qt::LeftButton);
    ASSERT_TRUE(test::settles([&] { return dialog->errorLabel()->isVisible(); }));
    EXPECT_TRUE(dialog->errorLabel()->text().startsWith("No answer arrived from Vantri"));
    EXPECT_FALSE(dialog->primaryButton()->isEnabled());
    EXPECT_TRUE(dialog->amountField()->isReadOnly());
    EXPECT_FALSE(dialog->maxButton()->isEnabled());
    QTest::mouseClick(dialog->primaryButton(), Qt::LeftButton);
    // The second click lands on a disabled button, and the count of one shows that nothing more
    // was sent. Closing still works, since the dialog no longer waits.
    EXPECT_EQ(portal.rig.count("POST", "/api/v2/portal/brisel/reposition"), 1);
    QTest::mouseClick(dialog->closeButton(), Qt::LeftButton);
    EXPECT_FALSE(sheet->isPresented());
}

TEST(BriselCard, FiguresToneAndBadge)
{
    test::qtApp();
    BriselSummary gain;
    gain.currentValueUsd = 4478.62;
    gain.totalDepositedUsd = 4200;
    gain.returnsUsd = 278.62;
    gain.returnsPct = 6.63;
    BriselVaultSummary card(gain, true);
    card.resize(1000, 300);
    card.show();
    EXPECT_EQ(card.accessibleName(), "Brisel vault summary");
    EXPECT_EQ(card.currentValue()->text(), "$4,478.62");
    EXPECT_EQ(card.deposited()->text(), "$4,200.00");
    EXPECT_EQ(card.returns()->text(), "+$278.62");
    EXPECT_EQ(card.rate()->text(), "+6.63% APR");
    EXPECT_TRUE(card.badge()->isVisible());
    EXPECT_EQ(card.returns()->colour(), Theme::green());
    EXPECT_EQ(card.rate()->palette().color(QPalette::WindowText), Theme::green());

    // The same card is given new figures, so this also checks that text, colours and badge are
    // replaced and don't linger from the gain.
    BriselSummary loss = gain;
    loss.returnsUsd = -35;
    loss.returnsPct = -3.5;
    card.setSummary(loss, false);
    EXPECT_FALSE(card.badge()->isVisible());
    // The minus is the typographic sign U+2212, not the hyphen on the keyboard.
    EXPECT_EQ(card.rate()->text(), "\u22123.50% APR");
    EXPECT_EQ(card.returns()->colour(), Theme::red());
    EXPECT_EQ(card.rate()->palette().color(QPalette::WindowText), Theme::red());

    card.setSummary(BriselSummary::empty, false);
    EXPECT_EQ(card.currentValue()->text(), "$0.00");
    EXPECT_EQ(card.rate()->text(), "0.00% APR");
    // Zero takes the colour of a gain, but its rate carries no plus sign: the colour turns red
    // below zero and not at it.
    EXPECT_EQ(card.returns()->colour(), Theme::green());
}

TEST(BriselCard, LongFiguresShrinkToSixtyPercentThenAreCut)
{
    test::qtApp();
    const QFont base = Theme::monoFont(30, Theme::Weight::medium);
    FitLabel label(QStringLiteral("$1,234,567,890.00"), base, Theme::textPrimary());
    // The width the whole text needs at full size; the three widths tried below are measured from
    // it.
    const int natural = label.sizeHint().width();
    label.resize(natural + 10, label.sizeHint().height());
    EXPECT_EQ(label.fittedFont().pixelSize(), base.pixelSize());
    EXPECT_EQ(label.shownText(), label.text());

    // Three quarters lies above the smallest scale, so a smaller font is enough and the text stays
    // whole.
    label.resize(natural * 3 / 4, label.height());
    EXPECT_LT(label.fittedFont().pixelSize(), base.pixelSize());
    EXPECT_GE(label.fittedFont().pixelSize(), static_cast<int>(base.pixelSize() * FitLabel::minimumScale));
    EXPECT_EQ(label.shownText(), label.text()); // shrunk, not cut
    EXPECT_LE(QFontMetrics(label.fittedFont()).horizontalAdvance(label.text()), label.width());

    // A third lies below the smallest scale. The font stops there, rounded down to whole pixels,
    // and the text is cut with an ellipsis to fit.
    label.resize(natural / 3, label.height());
    EXPECT_EQ(label.fittedFont().pixelSize(), static_cast<int>(base.pixelSize() * FitLabel::minimumScale));
    EXPECT_TRUE(label.shownText().endsWith(QChar(0x2026)));
    EXPECT_EQ(label.sizeHint().height(), label.minimumSizeHint().height()); // one line, never more

    // In the card, a huge holding stays on one line within its tile.
    BriselSummary huge;
    huge.currentValueUsd = 987654321012.5;
    huge.totalDepositedUsd = 1;
    BriselVaultSummary card(huge, false);
    card.resize(700, 300);
    card.show();
    // Lets the layout give the tiles their sizes before they are read.
    QApplication::processEvents();
    EXPECT_LT(card.currentValue()->fittedFont().pixelSize(), base.pixelSize());
    // A tile may take a third of the card at most, 233 of 700 pixels, however long its figure is.
    EXPECT_LE(card.currentValue()->width(), card.width() / 3);
}
