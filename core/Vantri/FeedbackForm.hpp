#pragma once
// The portal's feedback survey as data: the active cycle with its categories and questions, the
// answer to one question, the wallet's earlier submission read back into answers and notes, and
// the submission body with its check of the required questions. Pure: no state, no I/O; the only
// failure is a required question left unanswered.
//
// Answers are keyed by the JS string of a question's "version_id" (a missing id reads "undefined",
// so two questions without one share an answer); the wire carries the id as it came, so a numeric
// id goes back as a number. Notes are keyed by the JS string of the category's "category_id".
#include <map>
#include <optional>
#include <string>
#include <vector>

#include "Base/Error.hpp"
#include "Encoding/Json.hpp"

namespace kovra::FeedbackForm {

// The answer to one question: the chosen point of a scale, the chosen options of a choice, or
// the free text as typed. Scales equal only as numbers (NaN equals nothing).
struct Value {
    std::optional<double> scale;
    std::vector<std::string> selected;
    std::string text;

    bool operator==(const Value&) const = default;
};

using Responses = std::map<std::string, Value>;
using Notes = std::map<std::string, std::string>;

// A required question is unanswered: "Required: \"<question text>\"".
class Failure : public Error {
public:
    using Error::Error;
};

// The five question types.
inline constexpr const char* scale15 = "scale_1_5";
inline constexpr const char* nps010 = "nps_0_10";
inline constexpr const char* singleSelect = "single_select";
inline constexpr const char* multiSelect = "multi_select";
inline constexpr const char* freeText = "free_text";

// The active-feedback answer as the page reads it: anything that is not a dictionary counts as an
// empty one, a cycle that is not a dictionary as none, each category that is not a dictionary as
// an empty one.
struct Active {
    std::optional<JsonObject> cycle;
    JsonArray categories;
    bool alreadySubmitted = false;
    Json previousSubmission; // as received; absent reads as null

    static Active read(const Json& data);
};

// The answer key of a question and the note key of a category (JS strings of their ids).
std::string questionKey(const Json& question);
std::string categoryKey(const Json& category);
// A category's "questions" when it is an array, else none.
const JsonArray& questions(const Json& category);
// A question's "options", each through JS string; none when it holds no array.
std::vector<std::string> options(const Json& question);

struct Prefilled {
    Responses responses;
    Notes notes;
};
// The earlier submission read back: answers under "responses_by_version", notes under
// "category_notes", each keyed exactly as received. Anything that is not a dictionary gives none.
Prefilled prefill(const Json* previous);

// The wire entry of one question's answer, or none while it counts as unanswered. A scale that is
// no finite number (an earlier submission's word) counts as unanswered: JSON cannot carry it.
std::optional<JsonObject> answered(const Json& question, const Value* value);

// The submission body {"category_notes", "cycle_id", "responses"}; throws Failure at the first
// required question, in category and question order, that is unanswered.
JsonObject payload(const JsonArray& categories, const Json& cycleId, const Notes& notes, const Responses& responses);

} // namespace kovra::FeedbackForm
