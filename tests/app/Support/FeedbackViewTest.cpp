// The feedback page's real widgets offscreen over the application and the stand-in's portal: the
// panel per status, the question inputs (scales with their legends, single and multiple choice
// cards, free text), answers shared by questions with one version id, portal texts shown as plain
// text, and the buttons while a submission runs.
#include <QLabel>
#include <QScrollArea>
#include <QScrollBar>
#include <QTextDocument>
#include <QTest>
#include <gtest/gtest.h>

#include "FeedbackApp.hpp"
#include "Kit/Portal/VantriForm.hpp"
#include "Kit/Theme.hpp"
#include "Views/Support/FeedbackView.hpp"
#include "Views/Support/QuestionInput.hpp"

using namespace kovra;
using test::portal;
using test::until;
using Status = FeedbackModel::Status;
using FeedbackForm::Value;

namespace {

// Drives one FeedbackView at a time over the test portal. A test signs in and may script the
// portal's answer first, then builds the view, clicks or types into its widgets and reads the
// result back from the view's model. References obtained from shown() or seedSurvey() last until
// the next view is built.
class FeedbackViewTest : public test::FeedbackApp {
protected:
    void TearDown() override
    {
        // The view is built over *portalHost, so it is destroyed before the base fixture's own
        // teardown runs.
        view.reset();
        FeedbackApp::TearDown();
    }
    FeedbackView& shown()
    {
        // Replaces the view of an earlier call, so references to that one dangle afterwards.
        // Sign-in and scripted answers must be in place by now, as the view loads from here on.
        view = std::make_unique<FeedbackView>(*portalHost);
        view->resize(1100, 900);
        view->show();
        // The load finishes through the event loop. Waiting for any status but loading lets the
        // same helper serve the failed, empty and signed-out cases.
        EXPECT_TRUE(until([&] { return view->model().status() != Status::loading; }));
        return *view;
    }
    // The seed's survey for the seed wallet: its five questions in order.
    FeedbackView& seedSurvey()
    {
        signIn(key0);
        auto& v = shown();
        EXPECT_EQ(v.panel(), Status::ready);
        EXPECT_EQ(v.inputs().size(), 5U);
        return v;
    }
    static std::vector<bool> checked(const QuestionInput& input)
    {
        // One flag per card in card order, so {false, true, false} means that just the second card
        // is checked.
        std::vector<bool> out;
        for (const OptionCard* card : input.optionCards()) out.push_back(card->checked());
        return out;
    }
    static int selectedNumber(const QuestionInput& input)
    {
        // Gives the button's own number, not its index, or -1 when no button is selected. On the
        // scale from 1 the button at index 3 gives 4.
        for (const ScaleButton* button : input.scaleButtons())
            if (button->selected()) return button->number();
        return -1;
    }
    // The response is dereferenced unchecked, so ask only for a key that has one. Keys are version
    // ids as text, such as "102".
    const Value& answer(const char* key) { return *view->model().response(key); }

    std::unique_ptr<FeedbackView> view;
};

} // namespace

TEST_F(FeedbackViewTest, EachStatusHasItsPanel)
{
    // Nobody is signed in yet, which is what produces the noSession panel.
    auto& v = shown();
    EXPECT_EQ(v.panel(), Status::noSession);
    ASSERT_NE(v.noSessionCard()->button(), nullptr);
    QTest::mouseClick(v.noSessionCard()->button(), Qt::LeftButton);
    EXPECT_EQ(path(), "/vantri/welcome");

    signIn(key0);
    // The text carries both markup and the digits 401 while the real status is 500. The card must
    // show it word for word and offer no button.
    portal().portal.reply("GET", test::activePath, 500, R"({"ok":false,"error":{"message":"<b>Down</b> 401"}})");
    auto& failed = shown();
    EXPECT_EQ(failed.panel(), Status::error);
    EXPECT_EQ(failed.errorCard()->message()->text(), "<b>Down</b> 401");
    EXPECT_EQ(failed.errorCard()->message()->textFormat(), Qt::PlainText);
    EXPECT_EQ(failed.errorCard()->button(), nullptr);

    // A successful answer whose cycle is null counts as no survey, not as an error.
    portal().portal.reply("GET", test::activePath, 200, R"({"ok":true,"data":{"cycle":null}})");
    EXPECT_EQ(shown().panel(), Status::empty);
}

TEST_F(FeedbackViewTest, ScalesWithTheirLegendsAndTheEarlierAnswerSelected)
{
    auto& v = seedSurvey();
    const QuestionInput& agree = *v.inputs()[0];
    const QuestionInput& recommend = *v.inputs()[1];
    // The first scale runs from 1 to 5 and the second from 0 to 10, hence 5 and 11 buttons. Index
    // and number agree only on the second.
    ASSERT_EQ(agree.scaleButtons().size(), 5U);
    ASSERT_EQ(recommend.scaleButtons().size(), 11U);
    EXPECT_EQ(agree.scaleButtons().front()->number(), 1);
    EXPECT_EQ(recommend.scaleButtons().front()->number(), 0);
    EXPECT_EQ(agree.legend()->width(), Theme::ipx(300));
    EXPECT_EQ(recommend.legend()->width(), Theme::ipx(462));
    EXPECT_EQ(selectedNumber(agree), 4);
    EXPECT_EQ(selectedNumber(recommend), 9);

    // Index 2 is number 2 here because this scale starts at 0. The first field of Value holds the
    // number and the second the selected options, which stay empty for a scale.
    QTest::mouseClick(recommend.scaleButtons()[2], Qt::LeftButton);
    EXPECT_EQ(answer("102"), (Value{2, {}, {}}));
    EXPECT_EQ(selectedNumber(recommend), 2);
    QTest::mouseClick(recommend.scaleButtons()[2], Qt::LeftButton);
    EXPECT_EQ(answer("102"), (Value{2, {}, {}})) << "a second click leaves the answer";
}

TEST_F(FeedbackViewTest, ASingleChoiceCardReplacesTheEarlierAnswer)
{
    auto& v = seedSurvey();
    const QuestionInput& strategy = *v.inputs()[2];
    ASSERT_EQ(strategy.optionCards().size(), 3U);
    EXPECT_TRUE(strategy.optionCards()[0]->radio());
    EXPECT_EQ(checked(strategy), (std::vector<bool>{false, true, false}));
    QTest::mouseClick(strategy.optionCards()[0], Qt::LeftButton);
    EXPECT_EQ(answer("103").selected, (std::vector<std::string>{"Ultra Safe"}));
    EXPECT_EQ(checked(strategy), (std::vector<bool>{true, false, false}));
    // A radio card clicked again stays checked, so a single choice can be changed but not
    // withdrawn this way.
    QTest::mouseClick(strategy.optionCards()[0], Qt::LeftButton);
    EXPECT_EQ(answer("103").selected, (std::vector<std::string>{"Ultra Safe"}));
}

TEST_F(FeedbackViewTest, AMultipleChoiceCardTogglesWithoutDuplicates)
{
    auto& v = seedSurvey();
    const QuestionInput& next = *v.inputs()[3];
    ASSERT_EQ(next.optionCards().size(), 4U);
    EXPECT_FALSE(next.optionCards()[0]->radio());
    EXPECT_EQ(checked(next), (std::vector<bool>{false, true, true, false}));
    // A repeat from elsewhere goes as soon as another card is checked.
    view->model().setResponse("201", {std::nullopt, {"Better reports", "Better reports"}, {}});
    // The list held "Better reports" twice. Checking "Mobile app" collapses the repeat and appends
    // the new option, which leaves two entries.
    QTest::mouseClick(next.optionCards()[3], Qt::LeftButton);
    EXPECT_EQ(answer("201").selected, (std::vector<std::string>{"Better reports", "Mobile app"}));
    // Card 2 is "Better reports", now checked, so this click takes it out and leaves "Mobile app".
    QTest::mouseClick(next.optionCards()[2], Qt::LeftButton);
    EXPECT_EQ(answer("201").selected, (std::vector<std::string>{"Mobile app"}));
    QTest::mouseClick(next.optionCards()[3], Qt::LeftButton);
    EXPECT_TRUE(answer("201").selected.empty()) << "the last card unchecked leaves an empty answer, not none";
    EXPECT_EQ(checked(next), (std::vector<bool>{false, false, false, false}));
}

TEST_F(FeedbackViewTest, FreeTextAndNotesWriteAsTyped)
{
    auto& v = seedSurvey();
    SurveyEditor* editor = v.inputs()[4]->editor();
    ASSERT_NE(editor, nullptr);
    EXPECT_EQ(editor->toPlainText(), "The weekly summary e-mail would help.");
    EXPECT_EQ(editor->placeholderText(), "Your answer…");
    // Clearing counts as an edit: the model must hold an empty text afterwards, not the earlier
    // answer.
    editor->clear();
    EXPECT_EQ(answer("202").text, "") << "an emptied editor leaves an empty answer";
    QTest::keyClicks(editor, "More charts");
    EXPECT_EQ(answer("202").text, "More charts");
    ASSERT_EQ(v.noteEditors().size(), 2U);
    EXPECT_EQ(v.noteEditors()[0]->toPlainText(), "Charts load slowly on the first visit.");
    // The second note editor belongs to the category whose note is kept under "roadmap".
    QTest::keyClicks(v.noteEditors()[1], "Soon");
    EXPECT_EQ(view->model().note("roadmap"), "Soon");
}

TEST_F(FeedbackViewTest, QuestionsSharingAVersionIdShareAnAnswerAndTextsArePlain)
{
    signIn(key0);
    // The ids 5 and "5" must meet under one key, and the two questions without an id under
    // "undefined". The second category's questions are no list and must add none.
    portal().portal.reply("GET", test::activePath, 200, R"({"ok":true,"data":{"cycle":{"title":"<i>Q1</i>"},"categories":[
        {"title":"<b>One</b>","description":"false","questions":[
            {"version_id":5,"question_type":"scale_1_5","text":"<b>First</b>","is_required":"false"},
            {"version_id":"5","question_type":"scale_1_5","text":"Second","is_required":0},
            {"question_type":"free_text","text":"No id"},
            {"question_type":"free_text","text":"No id either"},
            {"version_id":9,"question_type":"Scale_1_5","text":"Wrong case"}]},
        {"title":"Two","description":0,"questions":"none"}]}})");
    auto& v = shown();
    ASSERT_EQ(v.panel(), Status::ready);
    EXPECT_EQ(v.heading()->text(), "<i>Q1</i>");
    EXPECT_EQ(v.heading()->textFormat(), Qt::PlainText);
    // All five come from the first category.
    ASSERT_EQ(v.questionLabels().size(), 5U);
    // What the labels show, markup of the portal's own included, word for word; " *" only after
    // a required question (the text false counts as required, 0 does not).
    std::vector<QString> shown;
    for (QLabel* label : v.questionLabels()) {
        // The labels hold HTML, so comparing their raw text would compare escapes. Rendering them
        // through a document gives what a reader sees.
        QTextDocument document;
        document.setHtml(label->text());
        shown.push_back(document.toPlainText());
    }
    EXPECT_EQ(shown, (std::vector<QString>{"<b>First</b> *", "Second", "No id", "No id either", "Wrong case"}));

    // Index 2 on a scale from 1 is number 3. The click is on the first question, yet the second
    // must show it too.
    QTest::mouseClick(v.inputs()[0]->scaleButtons()[2], Qt::LeftButton);
    EXPECT_EQ(selectedNumber(*v.inputs()[1]), 3);
    QTest::keyClicks(v.inputs()[2]->editor(), "Shared");
    EXPECT_EQ(v.inputs()[3]->editor()->toPlainText(), "Shared");
    EXPECT_EQ(answer("undefined").text, "Shared");
    // A type that differs in letter case gets no control.
    EXPECT_TRUE(v.inputs()[4]->scaleButtons().empty());
    EXPECT_EQ(v.inputs()[4]->editor(), nullptr);
    // The category with unusable questions still gets its note editor.
    EXPECT_EQ(v.noteEditors().size(), 2U);
}

TEST_F(FeedbackViewTest, CancelAndSubmitWhileSubmitting)
{
    auto& v = seedSurvey();
    // The seed wallet has answered before, which also makes the button say "Update feedback".
    EXPECT_TRUE(v.earlierNotice()->isVisible());
    EXPECT_FALSE(v.thanksNotice()->isVisible());
    EXPECT_EQ(v.submitButton()->text(), "Update feedback");
    test::Gate gate;
    // Holding the answer keeps the submission running, so the widgets can be examined in that
    // state.
    portal().hold("POST", test::submitPath, gate);
    QTest::mouseClick(v.submitButton(), Qt::LeftButton);
    EXPECT_EQ(v.submitButton()->text(), "Submitting…");
    EXPECT_FALSE(v.submitButton()->isEnabled());
    EXPECT_TRUE(v.cancelButton()->isEnabled());
    // A disabled button ignores the click, so the count below must be one, not two.
    QTest::mouseClick(v.submitButton(), Qt::LeftButton);
    ASSERT_TRUE(gate.held(1));
    gate.open();
    ASSERT_TRUE(until([&] { return !view->model().submitting(); }));
    EXPECT_EQ(submissions(), 1);
    EXPECT_TRUE(v.submitButton()->isEnabled());
    EXPECT_TRUE(v.thanksNotice()->isVisible());
    EXPECT_FALSE(v.earlierNotice()->isVisible());
    EXPECT_FALSE(v.submitErrorNotice()->isVisible());

    // A required answer missing shows its sentence in the heading's notice, scrolled into view
    // from the button at the form's foot.
    view->resize(1100, 500);
    QScrollBar* scroll = v.findChild<QScrollArea*>()->verticalScrollBar();
    // The new size reaches the scroll bar's range only through the event loop. With a range of 0
    // the scrolling checks below would prove nothing.
    ASSERT_TRUE(until([&] { return scroll->maximum() > 0; }));
    scroll->setValue(scroll->maximum());
    // An empty value replaces the answer to a required question.
    view->model().setResponse("101", {});
    QTest::mouseClick(v.submitButton(), Qt::LeftButton);
    EXPECT_TRUE(v.submitErrorNotice()->isVisible());
    // Having left the foot is not enough: the heading's top must also lie at or below the view's
    // upper edge.
    EXPECT_LT(scroll->value(), scroll->maximum());
    EXPECT_GE(v.heading()->mapTo(view.get(), QPoint(0, 0)).y(), 0);
    EXPECT_EQ(v.submitErrorNotice()->line(0)->text(), R"(Required: "The portal makes my positions easy to follow.")");
    // Still the one submission from before, as the refused click sent nothing.
    EXPECT_EQ(submissions(), 1);

    QTest::mouseClick(v.cancelButton(), Qt::LeftButton);
    EXPECT_EQ(path(), "/vantri");
}
