/*
 * Reads survey JSON leniently and builds the submission body strictly. An earlier submission
 * passes through prefill into maps of answers and notes, and payload later walks the categories,
 * looks up each answer by questionKey and lets answered decide whether it counts. Values of an
 * unexpected type become empty ones on reading, so the one deliberate failure is a required
 * question without an answer.
 */
#include "Vantri/FeedbackForm.hpp"

#include <cmath>

#include "Encoding/Graphemes.hpp"
#include "Encoding/JS.hpp"

namespace kovra::FeedbackForm {
namespace {

const JsonArray& none()
{
    // A static array, because questions() returns a reference that must outlive the call.
    static const JsonArray empty;
    return empty;
}

const Json* member(const Json& record, std::string_view key)
{
    return record.isObject() ? record.find(key) : nullptr;
}

bool present(const Json* value)
{
    return value && !value->isNull();
}

std::string trimmed(std::string_view text)
{
    return std::string(Graphemes::trimWhitespace(text));
}

Value valueOf(const Json& response)
{
    Value value;
    if (!response.isObject()) return value;
    // A null leaves the scale unset. A word that is no number may leave NaN here, which answered()
    // later treats as no answer.
    if (const Json* scale = response.find("scale_value"); present(scale)) value.scale = JS::number(scale);
    if (const Json* selected = response.find("selected_values"); selected && selected->isArray())
        for (const Json& option : *selected->array()) value.selected.push_back(JS::string(option));
    if (const Json* text = response.find("text_value"); present(text)) value.text = JS::string(text);
    return value;
}

JsonObject entry(const Json& question, const char* field, Json wire)
{
    JsonObject out;
    const Json* id = member(question, "version_id");
    // The id is copied with its JSON type unchanged; a question without one sends null.
    out.set("question_version_id", id ? *id : Json());
    out.set(field, std::move(wire));
    return out;
}

} // namespace

Active Active::read(const Json& data)
{
    Active active;
    if (!data.isObject()) return active;
    if (const Json* cycle = data.find("cycle"); cycle && cycle->isObject()) active.cycle = *cycle->object();
    // A category that is no object is replaced, not dropped, so the others keep their positions in
    // the list.
    if (const Json* categories = data.find("categories"); categories && categories->isArray())
        for (const Json& category : *categories->array())
            active.categories.push_back(category.isObject() ? category : Json::emptyObject());
    active.alreadySubmitted = JS::truthy(data.find("already_submitted"));
    if (const Json* previous = data.find("previous_submission")) active.previousSubmission = *previous;
    return active;
}

std::string questionKey(const Json& question)
{
    return JS::string(member(question, "version_id"));
}

std::string categoryKey(const Json& category)
{
    return JS::string(member(category, "category_id"));
}

const JsonArray& questions(const Json& category)
{
    const Json* list = member(category, "questions");
    return list && list->isArray() ? *list->array() : none();
}

std::vector<std::string> options(const Json& question)
{
    std::vector<std::string> out;
    if (const Json* list = member(question, "options"); list && list->isArray())
        for (const Json& option : *list->array()) out.push_back(JS::string(option));
    return out;
}

Prefilled prefill(const Json* previous)
{
    Prefilled out;
    if (!previous || !previous->isObject()) return out;
    if (const Json* byVersion = previous->find("responses_by_version"); byVersion && byVersion->isObject())
        for (const auto& [key, response] : *byVersion->object()) out.responses[key] = valueOf(response);
    // A null note becomes empty text; the string conversion alone would give the word "null".
    if (const Json* notes = previous->find("category_notes"); notes && notes->isObject())
        for (const auto& [key, note] : *notes->object()) out.notes[key] = note.isNull() ? std::string() : JS::string(note);
    return out;
}

std::optional<JsonObject> answered(const Json& question, const Value* value)
{
    // The question's type decides which field of the value is read; the other fields are ignored
    // even when filled. A type outside the five counts as unanswered.
    if (!value) return std::nullopt;
    const std::string type = JS::string(member(question, "question_type"));
    if (type == scale15 || type == nps010) {
        if (!value->scale || !std::isfinite(*value->scale)) return std::nullopt;
        return entry(question, "scale_value", Json(*value->scale));
    }
    if (type == singleSelect || type == multiSelect) {
        JsonArray kept;
        // Empty options are dropped before the count, so ["", "a"] sends ["a"], while [""] alone
        // is no answer.
        for (const std::string& option : value->selected)
            if (!option.empty()) kept.push_back(Json(option));
        if (kept.empty()) return std::nullopt;
        return entry(question, "selected_values", Json(std::move(kept)));
    }
    if (type == freeText) {
        // Only the outer white space goes, and text made of nothing else is no answer.
        std::string text = trimmed(value->text);
        if (text.empty()) return std::nullopt;
        return entry(question, "text_value", Json(std::move(text)));
    }
    return std::nullopt;
}

// Builds the whole body before returning it, so a missing required answer leaves the caller with
// no partial result.
JsonObject payload(const JsonArray& categories, const Json& cycleId, const Notes& notes, const Responses& responses)
{
    JsonArray entries;
    for (const Json& category : categories) {
        for (const Json& question : questions(category)) {
            if (!question.isObject()) continue;
            // Questions whose ids read as the same string find the same answer here, and each gets
            // its own entry.
            auto found = responses.find(questionKey(question));
            auto wire = answered(question, found == responses.end() ? nullptr : &found->second);
            if (wire) {
                entries.push_back(Json(std::move(*wire)));
                continue;
            }
            // Reached only without a usable answer. An optional question is then simply left out
            // of the responses.
            if (JS::truthy(question.find("is_required")))
                throw Failure("Required: \"" + JS::string(question.find("text")) + "\"");
        }
    }
    JsonObject kept;
    // Notes are trimmed and blank ones left out, so clearing a note sends no key for it.
    for (const auto& [key, note] : notes)
        if (std::string text = trimmed(note); !text.empty()) kept.set(key, Json(std::move(text)));
    JsonObject body;
    body.set("category_notes", Json(std::move(kept)));
    body.set("cycle_id", cycleId);
    body.set("responses", Json(std::move(entries)));
    return body;
}

} // namespace kovra::FeedbackForm
