/*
 * Searches error text for phrases and for status numbers that stand on their own. hasWords and
 * hasHTTPStatus lower the text, walk through the hits and test the characters at both edges, so a
 * rejected hit does not end the search. A status number must also be named by the words beside it,
 * which namedAsStatus decides from the text before and after the number. isConnectionFailure
 * combines both searches.
 */
#include "Wallet/NodeErrorText.hpp"

#include <algorithm>
#include <array>
#include <string>

namespace kovra::NodeErrorText {
namespace {

std::string lowered(std::string_view text)
{
    // Only A to Z change, whatever the locale, and the length stays the same; the bytes of other
    // characters pass through as they are.
    std::string out(text);
    std::transform(out.begin(), out.end(), out.begin(), [](unsigned char c) {
        return static_cast<char>(c >= 'A' && c <= 'Z' ? c + ('a' - 'A') : c);
    });
    return out;
}

bool isDigit(char c) { return c >= '0' && c <= '9'; }
bool isWordCharacter(char c) { return isDigit(c) || (c >= 'a' && c <= 'z') || (c >= 'A' && c <= 'Z'); }

// Whether the text ends with the word, with no letter or digit before it.
bool endsWithWord(std::string_view text, std::string_view word)
{
    if (!text.ends_with(word)) return false;
    text.remove_suffix(word.size());
    return text.empty() || !isWordCharacter(text.back());
}

// What names a status when it stands just before the number.
constexpr std::array<std::string_view, 5> statusLeads{"http", "status", "status code", "statuscode", "error"};
// What names one when it follows the number.
constexpr std::array<std::string_view, 2> statusReasons{"bad gateway", "service unavailable"};

// Expects both parts in lower case already. For "HTTP/1.1 502", before is "http/1.1 ": it loses
// its blank, then its version, and the "http" left over matches a lead.
bool namedAsStatus(std::string_view before, std::string_view after)
{
    while (!before.empty() && std::string_view(" \t:=(#").find(before.back()) != std::string_view::npos)
        before.remove_suffix(1);
    // "http/1.1", "http/2": the version belongs to the word.
    const std::size_t slash = before.rfind('/');
    // An empty version is ruled out first, since all_of is true for an empty range; "http/502" is
    // therefore not read as a status.
    if (slash != std::string_view::npos && slash + 1 < before.size() &&
        std::all_of(before.begin() + static_cast<std::ptrdiff_t>(slash) + 1, before.end(),
                    [](char c) { return isDigit(c) || c == '.'; }) &&
        before.substr(0, slash).ends_with("http"))
        before = before.substr(0, slash);
    for (std::string_view lead : statusLeads)
        if (endsWithWord(before, lead)) return true;

    while (!after.empty() && std::string_view(" \t:-").find(after.front()) != std::string_view::npos) after.remove_prefix(1);
    return std::any_of(statusReasons.begin(), statusReasons.end(), [&](std::string_view reason) {
        return after.starts_with(reason) && (after.size() == reason.size() || !isWordCharacter(after[reason.size()]));
    });
}

} // namespace

bool hasWords(std::string_view text, std::string_view phrase)
{
    if (phrase.empty()) return false;
    const std::string haystack = lowered(text);
    const std::string needle = lowered(phrase);
    // Steps one character on after a rejected hit: in "timeouts, timeout" the hit at 0 fails on
    // the "s" and the one at 10 passes.
    for (std::size_t at = haystack.find(needle); at != std::string::npos; at = haystack.find(needle, at + 1)) {
        const std::size_t end = at + needle.size();
        if ((at == 0 || !isWordCharacter(haystack[at - 1])) && (end == haystack.size() || !isWordCharacter(haystack[end])))
            return true;
    }
    return false;
}

bool hasHTTPStatus(std::string_view text, std::string_view status)
{
    if (status.empty()) return false;
    const std::string haystack = lowered(text);
    const std::string_view all(haystack);
    for (std::size_t at = all.find(status); at != std::string_view::npos; at = all.find(status, at + 1)) {
        const std::size_t end = at + status.size();
        // A number of its own: not part of a longer number, a hex text or a decimal ("1,502", "0.503").
        if (at > 0 && (isWordCharacter(all[at - 1]) || all[at - 1] == '.' || all[at - 1] == ',')) continue;
        if (end < all.size() && isWordCharacter(all[end])) continue;
        // Punctuation that ends a sentence is accepted: "error 502." counts, "error 502.7" does
        // not.
        if (end + 1 < all.size() && (all[end] == '.' || all[end] == ',') && isDigit(all[end + 1])) continue;
        if (namedAsStatus(all.substr(0, at), all.substr(end))) return true;
    }
    return false;
}

bool isConnectionFailure(std::string_view text, std::initializer_list<std::string_view> phrases)
{
    // Tested apart from the phrases, so an empty list still recognises these two.
    if (hasHTTPStatus(text, "502") || hasHTTPStatus(text, "503")) return true;
    return std::any_of(phrases.begin(), phrases.end(), [&](std::string_view phrase) { return hasWords(text, phrase); });
}

} // namespace kovra::NodeErrorText
