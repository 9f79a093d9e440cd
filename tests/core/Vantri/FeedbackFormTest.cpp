// The feedback survey's answers as data: reading the earlier submission back, one answer's wire
// entry per question type, the submission body with its required-question check, and the active
// answer's records read loosely.
#include <cmath>
#include <limits>

#include <gtest/gtest.h>

#include "Vantri/FeedbackForm.hpp"

using namespace kovra;
using FeedbackForm::Value;

namespace {

// Fragments are allowed so that a bare value such as "earlier", null or 7 parses as a whole
// document, which the prefill and cycle id tests rely on.
Json parse(const char* text)
{
    return Json::parse(text, JsonParseOptions{.allowFragments = true});
}

// An absent entry becomes the word none, which cannot clash with a dumped object because that
// begins with a brace. A table can therefore hold either outcome as plain text.
std::string dump(const std::optional<JsonObject>& entry)
{
    return entry ? Json(*entry).dump() : "none";
}

// Value is filled by position: an optional number, the chosen options, then the text. Each of
// these three helpers sets one position and leaves the other two empty, so a change in Value's
// field order has to be followed here.
Value scale(double point)
{
    return {point, {}, {}};
}
Value chosen(std::vector<std::string> options)
{
    return {std::nullopt, std::move(options), {}};
}
Value typed(std::string text)
{
    return {std::nullopt, {}, std::move(text)};
}

} // namespace

TEST(FeedbackFormPrefill, NonDictionariesGiveNothing)
{
    const Json texts = parse(R"("earlier")");
    const Json null;
    const Json list = parse("[1]");
    // The cast gives the null pointer the same type as the other elements; a bare nullptr in the
    // braced list would leave the loop without one common element type. It checks that having no
    // earlier submission at all is accepted alongside values of the wrong kind.
    for (const Json* previous : {static_cast<const Json*>(nullptr), &null, &texts, &list}) {
        auto got = FeedbackForm::prefill(previous);
        EXPECT_TRUE(got.responses.empty());
        EXPECT_TRUE(got.notes.empty());
    }
}

TEST(FeedbackFormPrefill, ResponsesAndNotesAsReceived)
{
    // Each entry bends one field. In "8" the number 2 becomes the text "2" and the empty option
    // survives; in " Nine " the key keeps its spaces and the non-array selection is ignored; "10"
    // is no dictionary, yet it yields an empty Value instead of vanishing.
    const Json previous = parse(R"({
        "responses_by_version": {
            "7": {"scale_value": "4"},
            "8": {"scale_value": null, "selected_values": [2, "", "Faster"], "text_value": null},
            " Nine ": {"text_value": "Keep going", "selected_values": "x"},
            "10": 12,
            "11": {"scale_value": "lots"},
            "12": {"scale_value": 9.5, "text_value": 3}
        },
        "category_notes": {"ux": "  Fine  ", "gone": null, "n": 5}
    })");
    auto got = FeedbackForm::prefill(&previous);
    struct Case {
        const char* key;
        Value want;
    };
    const Case cases[] = {
        {"7", scale(4)},
        {"8", chosen({"2", "", "Faster"})},
        {" Nine ", typed("Keep going")},
        {"10", {}},
        {"12", {9.5, {}, "3"}},
    };
    for (const Case& c : cases) {
        // The assertion stops the test on a missing key before at() would throw on it.
        ASSERT_TRUE(got.responses.count(c.key)) << c.key;
        EXPECT_EQ(got.responses.at(c.key), c.want) << c.key;
    }
    // Entry "11" stays out of the table because its scale is NaN, and comparing it with an
    // expected Value would fail even when the reading is right.
    ASSERT_TRUE(got.responses.at("11").scale);
    EXPECT_TRUE(std::isnan(*got.responses.at("11").scale)) << "a word reads as NaN";
    EXPECT_FALSE(got.responses.at("11") == got.responses.at("11")) << "NaN equals nothing";
    // Six keys went in and six come out, so entries with unusable content are kept.
    EXPECT_EQ(got.responses.size(), 6U);
    // Notes keep their surrounding spaces at this stage; trimming happens when payload() builds
    // the body. A null note reads as empty text, while the number 5 reads as "5".
    const FeedbackForm::Notes notes = {{"ux", "  Fine  "}, {"gone", ""}, {"n", "5"}};
    EXPECT_EQ(got.notes, notes);
}

TEST(FeedbackFormPrefill, MissingOrMistypedSectionsAreEmpty)
{
    // Both sections are present but of the wrong kind, an array and a text. Each reads as empty
    // without an exception.
    const Json previous = parse(R"({"responses_by_version": [1], "category_notes": "x"})");
    auto got = FeedbackForm::prefill(&previous);
    EXPECT_TRUE(got.responses.empty());
    EXPECT_TRUE(got.notes.empty());
}

TEST(FeedbackFormAnswered, EachTypeTakesItsOwnField)
{
    struct Case {
        const char* name;
        const char* question;
        // With nullopt the test passes a null pointer, meaning no stored answer, which differs
        // from a Value whose fields are empty.
        std::optional<Value> value;
        const char* want;
    };
    // prefill() yields NaN for a scale it cannot read as a number, so this value can reach
    // answered() and must give no entry.
    const double nan = std::numeric_limits<double>::quiet_NaN();
    // The question type decides which field is read, and the others do not count: an nps question
    // with option "3" chosen but no scale gives none. Presence matters, not truth, so a scale of 0
    // is sent, and the range is not enforced, so 9.25 passes for scale_1_5. Empty options are
    // dropped first, turning ["", "A"] into ["A"]; if nothing remains there is no entry.
    const Case cases[] = {
        {"no answer", R"({"version_id":1,"question_type":"scale_1_5"})", std::nullopt, "none"},
        {"scale", R"({"version_id":7,"question_type":"scale_1_5"})", scale(4),
         R"({"question_version_id":7,"scale_value":4})"},
        {"scale out of range goes as it is", R"({"version_id":"a","question_type":"scale_1_5"})", scale(9.25),
         R"({"question_version_id":"a","scale_value":9.25})"},
        {"scale unchosen", R"({"version_id":7,"question_type":"nps_0_10"})", chosen({"3"}), "none"},
        {"nps zero", R"({"version_id":7,"question_type":"nps_0_10"})", scale(0),
         R"({"question_version_id":7,"scale_value":0})"},
        {"a scale that is no number", R"({"version_id":7,"question_type":"nps_0_10"})", scale(nan), "none"},
        {"missing id goes as null", R"({"question_type":"nps_0_10"})", scale(10),
         R"({"question_version_id":null,"scale_value":10})"},
        {"single select", R"({"version_id":3,"question_type":"single_select"})", chosen({"", "A"}),
         R"({"question_version_id":3,"selected_values":["A"]})"},
        {"single select holding several sends all", R"({"version_id":3,"question_type":"single_select"})",
         chosen({"A", "B"}), R"({"question_version_id":3,"selected_values":["A","B"]})"},
        {"multi select keeps order, no trimming", R"({"version_id":3,"question_type":"multi_select"})",
         chosen({" B", "", "A"}), R"({"question_version_id":3,"selected_values":[" B","A"]})"},
        {"only empty options", R"({"version_id":3,"question_type":"multi_select"})", chosen({"", ""}), "none"},
        {"free text trimmed", R"({"version_id":5,"question_type":"free_text"})", typed("\n  Great app \t\n"),
         R"({"question_version_id":5,"text_value":"Great app"})"},
        {"free text of spaces", R"({"version_id":5,"question_type":"free_text"})", typed(" \n\t "), "none"},
        {"type compared exactly", R"({"version_id":5,"question_type":"Free_Text"})", typed("Hi"), "none"},
        {"no type", R"({"version_id":5})", typed("Hi"), "none"},
        {"unknown type", R"({"version_id":5,"question_type":"slider"})", scale(3), "none"},
    };
    for (const Case& c : cases) {
        const Json question = parse(c.question);
        // The comparison is on dumped text, so key order and number format count too: a double 4
        // has to appear as 4, not 4.0.
        EXPECT_EQ(dump(FeedbackForm::answered(question, c.value ? &*c.value : nullptr)), c.want) << c.name;
    }
}

TEST(FeedbackFormPayload, BodyInCategoryAndQuestionOrder)
{
    // The array is taken over within this one expression, so categories does not depend on the
    // temporary document. The text among the questions and the category whose questions are "none"
    // must be passed over without an error or an entry.
    const JsonArray categories = *parse(R"([
        {"category_id": "ux", "questions": [
            {"version_id": 7, "question_type": "scale_1_5", "is_required": true, "text": "Rate us"},
            "not a question",
            {"version_id": "8", "question_type": "multi_select", "options": ["A", "B"]},
            {"version_id": 9, "question_type": "free_text", "is_required": 0, "text": "Anything?"}
        ]},
        {"category_id": 2, "questions": "none"},
        {"category_id": "more", "questions": [
            {"version_id": 11, "question_type": "free_text", "text": "Why?"},
            {"version_id": 12, "question_type": "slider", "is_required": false}
        ]}
    ])").array();
    // Answers are keyed by the id's text, whether version_id is the number 7 or the text "8". Key
    // "99" matches no question and must not reach the body.
    const FeedbackForm::Responses responses = {
        {"7", scale(4)},
        {"8", chosen({"B", "", "A"})},
        {"9", typed("   ")},
        {"11", typed(" Because ")},
        {"12", scale(2)},
        {"99", scale(1)},
    };
    // Notes are trimmed, and one that is blank afterwards is dropped, as for "2". A note whose key
    // matches no category, "gone", is still sent.
    const FeedbackForm::Notes notes = {{"ux", "  Nice \n"}, {"2", " \n "}, {"gone", "Still sent"}};
    const JsonObject body = FeedbackForm::payload(categories, Json("cycle-1"), notes, responses);
    // Ids keep their received type, so 7 stays a number and "8" a text. Question 9 is absent
    // because its text trims to nothing, and 12 because slider is no known type; neither is
    // required, so the body is still built.
    EXPECT_EQ(Json(body).dump(),
              R"({"category_notes":{"gone":"Still sent","ux":"Nice"},"cycle_id":"cycle-1","responses":[)"
              R"({"question_version_id":7,"scale_value":4},)"
              R"({"question_version_id":"8","selected_values":["B","A"]},)"
              R"({"question_version_id":11,"text_value":"Because"}]})");
}

TEST(FeedbackFormPayload, CycleIdGoesUnchanged)
{
    // Each id is already compact JSON, so it can be spliced into the expected text as it stands.
    // With no categories, the notes and responses are still sent as empty containers.
    for (const char* id : {"null", "7", R"("2026-q4")", R"({"n":1})"}) {
        const JsonObject body = FeedbackForm::payload({}, parse(id), {}, {});
        EXPECT_EQ(Json(body).dump(), std::string(R"({"category_notes":{},"cycle_id":)") + id + R"(,"responses":[]})");
    }
}

TEST(FeedbackFormPayload, TheFirstUnansweredRequiredQuestionStopsIt)
{
    struct Case {
        const char* name;
        const char* questions;
        FeedbackForm::Responses responses;
        const char* message; // "" when it succeeds
    };
    // Being required follows truthiness, not a strict boolean: 1, "yes" and even the text "false"
    // require an answer, while 0, null, false and "" do not. A required question fails wherever
    // answered() would give none, so the unknown type "stars" stops the body even with a scale of
    // 3 stored. A missing text or id is read as the word undefined.
    const Case cases[] = {
        {"unanswered scale", R"([{"version_id":1,"question_type":"scale_1_5","is_required":true,"text":"Rate us"}])",
         {}, R"(Required: "Rate us")"},
        {"free text of spaces", R"([{"version_id":1,"question_type":"free_text","is_required":1,"text":"Why?"}])",
         {{"1", typed(" \n ")}}, R"(Required: "Why?")"},
        {"select of empty texts", R"([{"version_id":1,"question_type":"single_select","is_required":"yes","text":"Pick"}])",
         {{"1", chosen({""})}}, R"(Required: "Pick")"},
        {"the text false counts as required", R"([{"version_id":1,"question_type":"free_text","is_required":"false","text":"T"}])",
         {}, R"(Required: "T")"},
        {"no text", R"([{"version_id":1,"question_type":"scale_1_5","is_required":true}])", {}, R"(Required: "undefined")"},
        {"unknown type, answered or not", R"([{"version_id":1,"question_type":"stars","is_required":true,"text":"S"}])",
         {{"1", scale(3)}}, R"(Required: "S")"},
        {"the first in order", R"([{"version_id":1,"question_type":"scale_1_5","is_required":true,"text":"First"},
                                   {"version_id":2,"question_type":"scale_1_5","is_required":true,"text":"Second"}])",
         {}, R"(Required: "First")"},
        {"numeric id looked up by its text", R"([{"version_id":7,"question_type":"scale_1_5","is_required":true,"text":"R"}])",
         {{"7", scale(5)}}, ""},
        {"a missing id looks up undefined", R"([{"question_type":"scale_1_5","is_required":true,"text":"R"}])",
         {{"undefined", scale(5)}}, ""},
        {"required 0, null, false, empty text", R"([{"version_id":1,"question_type":"scale_1_5","is_required":0},
            {"version_id":2,"question_type":"scale_1_5","is_required":null},{"version_id":3,"question_type":"scale_1_5","is_required":false},
            {"version_id":4,"question_type":"scale_1_5","is_required":""}])", {}, ""},
    };
    for (const Case& c : cases) {
        // The category carries nothing but its questions, so the check cannot depend on a category
        // id.
        Json category = Json::emptyObject();
        category.set("questions", parse(c.questions));
        // This stays empty when payload() returns normally, which is what an empty expected
        // message stands for. An exception of another type is not caught below and fails the test.
        std::string message;
        try {
            FeedbackForm::payload({category}, Json(), {}, c.responses);
        } catch (const FeedbackForm::Failure& failure) {
            message = failure.what();
        }
        EXPECT_EQ(message, c.message) << c.name;
    }
}

TEST(FeedbackFormActive, ReadLoosely)
{
    struct Case {
        const char* name;
        const char* data;
        bool cycle;
        std::size_t categories;
        bool submitted;
    };
    // The three fields are read independently. A cycle counts when it is a dictionary, even an
    // empty one, but not as the text "c1"; categories are kept without a cycle, and the submitted
    // flag follows truthiness, so the text "false" is true.
    const Case cases[] = {
        {"not a dictionary", "[1]", false, 0, false},
        {"categories without a cycle", R"({"categories":[{}],"cycle":"c1"})", false, 1, false},
        {"a cycle without categories", R"({"cycle":{"cycle_id":1},"categories":{}})", true, 0, false},
        {"the text false is submitted", R"({"cycle":{},"already_submitted":"false"})", true, 0, true},
        {"zero is not", R"({"cycle":{},"already_submitted":0})", true, 0, false},
        {"elements that are no dictionary still count", R"({"cycle":{},"categories":[1,{"title":"T"},null]})", true, 3, false},
    };
    for (const Case& c : cases) {
        auto active = FeedbackForm::Active::read(parse(c.data));
        EXPECT_EQ(active.cycle.has_value(), c.cycle) << c.name;
        EXPECT_EQ(active.categories.size(), c.categories) << c.name;
        EXPECT_EQ(active.alreadySubmitted, c.submitted) << c.name;
        // Elements of the wrong kind are replaced by dictionaries, not removed:
        // [1,{"title":"T"},null] gives three categories, and later code can look up keys in each.
        for (const Json& category : active.categories) EXPECT_TRUE(category.isObject()) << c.name;
    }
    // A null id and a missing id give different keys, "null" and "undefined". The question list
    // keeps its element 1 although that is no dictionary, while options given as a text count as
    // empty.
    const Json odd = parse(R"({"category_id":null,"questions":[1],"options":"x"})");
    EXPECT_EQ(FeedbackForm::categoryKey(odd), "null");
    EXPECT_EQ(FeedbackForm::questionKey(odd), "undefined");
    EXPECT_EQ(FeedbackForm::questions(odd).size(), 1U);
    EXPECT_TRUE(FeedbackForm::options(odd).empty());
    // Options are turned into text one by one with nothing dropped; null becomes "null" here,
    // unlike a null note in prefill(), which becomes empty.
    EXPECT_EQ(FeedbackForm::options(parse(R"({"options":[2,null,"A",1.5]})")),
              (std::vector<std::string>{"2", "null", "A", "1.5"}));
}
