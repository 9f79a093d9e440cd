// The new-password rules and the recovery-phrase questions take typed and pasted text, valid
// UTF-8 or not; they must never crash, give only their own sentences, and every question must
// hold its right word exactly once. Input: password, NUL, confirmation (also read as a phrase).
#include <cstdlib>
#include <set>
#include <string>
#include <string_view>

#include "Session/AuthSession.hpp"

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size)
{
    std::string_view input(reinterpret_cast<const char*>(data), size);
    auto cut = input.find('\0');
    std::string_view password = input.substr(0, cut);
    std::string_view confirmation = cut == std::string_view::npos ? password : input.substr(cut + 1);

    static const std::set<std::string> sentences = {
        "Password must be at least 8 characters.", "Password must include an uppercase letter.",
        "Password must include a number.", "Password must include a special character.", "Passwords do not match."};
    auto problem = kovra::AuthSession::passwordProblem(kovra::SecretString(password), kovra::SecretString(confirmation));
    if (problem && !sentences.contains(*problem)) std::abort();
    if (problem == "Passwords do not match." && password == confirmation) std::abort();

    std::vector<std::string_view> words;
    for (std::size_t start = 0; start <= confirmation.size();) {
        auto end = std::min(confirmation.find(' ', start), confirmation.size());
        if (end > start) words.push_back(confirmation.substr(start, end - start));
        start = end + 1;
    }
    auto questions = kovra::AuthSession::confirmationQuestions(kovra::SecretString(confirmation));
    if (questions.size() != std::min<std::size_t>(words.size() >= 4 ? 3 : words.size(), words.size())) std::abort();
    int previous = 0;
    for (const auto& q : questions) {
        if (q.position <= previous || q.position > static_cast<int>(words.size())) std::abort();
        previous = q.position;
        if (q.choices.empty() || q.choices.size() > 4) std::abort();
        int right = 0;
        for (const auto& choice : q.choices)
            if (choice.reveal() == words[static_cast<std::size_t>(q.position - 1)]) ++right;
        if (right != 1) std::abort();
    }
    return 0;
}
