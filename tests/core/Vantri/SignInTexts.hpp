#pragma once
// What a portal, or whoever answers in its place, may ask the wallet to sign at sign-in: the
// stand-in's own nonce answer, and that answer rewritten into each text the wallet must refuse
// (texts it signs only with the user's consent, other services' and domains' sign-ins, the
// sign-in text naming another wallet, host or nonce, extra lines). One table for the rule itself,
// the client and the application's storage path.
#include <functional>
#include <string>
#include <vector>

#include <httplib.h>

#include "Encoding/Json.hpp"
#include "Encoding/TextCase.hpp"
#include "Router.hpp"
#include "State.hpp"
#include "Vantri/PortalSignIn.hpp"
#include "Vantri/VantriReposition.hpp"

namespace kovra::test {

// A nonce answer's data: the text to sign and the nonce beside it.
struct Issued {
    std::string message;
    Json nonce;

    // The parts the stand-in put in its text.
    std::string host() const { return message.substr(0, message.find(PortalSignIn::firstLineEnd)); }
    std::string wallet() const
    {
        const auto start = message.find('\n') + 1;
        return message.substr(start, message.find('\n', start) - start);
    }
    std::string nonceText() const { return nonce.string() ? *nonce.string() : std::string(); }
    std::string issuedAt() const { return message.substr(message.rfind("Issued At: ") + 11); }
};

struct SignInText {
    std::string name;
    std::function<Issued(const Issued&)> rewrite;
    bool signs = false;
};

// The stand-in's text with one part in place of its own.
inline std::string signInText(const std::string& host, const std::string& wallet, const std::string& nonce,
                              const std::string& issuedAt)
{
    return host + std::string(PortalSignIn::firstLineEnd) + "\n" + wallet + "\n\nNonce: " + nonce + "\nIssued At: " +
           issuedAt;
}

inline std::string replaced(std::string text, const std::string& from, const std::string& to)
{
    for (auto at = text.find(from); at != std::string::npos; at = text.find(from, at + to.size()))
        text.replace(at, from.size(), to);
    return text;
}

// `otherWallet`: an address other than the one signing in.
inline std::vector<SignInText> signInTexts(const std::string& otherWallet)
{
    using R = std::function<Issued(const Issued&)>;
    auto text = [](std::function<std::string(const Issued&)> make) -> R {
        return [make](const Issued& issued) { return Issued{make(issued), issued.nonce}; };
    };
    auto fixed = [&](std::string message) { return text([message](const Issued&) { return message; }); };
    auto template_ = [&](std::function<std::string(const Issued&)> host, std::function<std::string(const Issued&)> wallet,
                         std::function<std::string(const Issued&)> nonce) {
        return text([=](const Issued& i) { return signInText(host(i), wallet(i), nonce(i), i.issuedAt()); });
    };
    auto same = [](std::string (Issued::*part)() const) {
        return [part](const Issued& i) { return (i.*part)(); };
    };
    return {
        {"the stand-in's own text", [](const Issued& i) { return i; }, true},
        {"the wallet in lower case", template_(same(&Issued::host), [](const Issued& i) { return TextCase::lower(i.wallet()); },
                                               same(&Issued::nonceText)), true},
        {"the host in capitals", template_([](const Issued& i) { return TextCase::upper(i.host()); }, same(&Issued::wallet),
                                           same(&Issued::nonceText)), true},

        {"the $5,000,000 reposition into Brisel over the same nonce",
         text([](const Issued& i) { return VantriPortfolio::repositionMessage(i.wallet(), 5'000'000'000'000, i.nonceText()); })},
        {"the reposition lines after the sign-in's first line",
         text([](const Issued& i) {
             return i.message.substr(0, i.message.find('\n') + 1) +
                    VantriPortfolio::repositionMessage(i.wallet(), 5'000'000'000'000, i.nonceText());
         })},
        {"the sign-in text with the reposition lines after it",
         text([](const Issued& i) {
             return i.message + "\n" + VantriPortfolio::repositionMessage(i.wallet(), 5'000'000'000'000, i.nonceText());
         })},
        {"the backend's sign-in", fixed("Ulvar Wallet Auth: 1800000000000")},
        {"the backend's sign-in after blanks", fixed("  ulvar wallet AUTH: 1")},
        {"another domain's Ethereum sign-in",
         text([](const Issued& i) {
             return "portal.evil.example wants you to sign in with your Ethereum account:\n" + i.wallet() +
                    "\n\nURI: https://portal.evil.example\nVersion: 1\nChain ID: 56\nNonce: " + i.nonceText() +
                    "\nIssued At: " + i.issuedAt();
         })},
        {"the template naming another domain",
         template_([](const Issued&) { return std::string("portal.evil.example"); }, same(&Issued::wallet), same(&Issued::nonceText))},
        {"the template naming a domain that starts with the host",
         template_([](const Issued& i) { return i.host() + ".evil.example"; }, same(&Issued::wallet), same(&Issued::nonceText))},
        {"the template naming the host without its port, or with one the origin does not name",
         template_([](const Issued& i) {
             const auto colon = i.host().rfind(':');
             return colon != std::string::npos && i.host().back() != ']' ? i.host().substr(0, colon) : i.host() + ":443";
         }, same(&Issued::wallet), same(&Issued::nonceText))},
        {"the template naming another port",
         template_([](const Issued& i) {
             const auto colon = i.host().rfind(':');
             return (colon != std::string::npos && i.host().back() != ']' ? i.host().substr(0, colon) : i.host()) + ":1";
         }, same(&Issued::wallet), same(&Issued::nonceText))},
        {"the template naming another wallet",
         template_(same(&Issued::host), [otherWallet](const Issued&) { return otherWallet; }, same(&Issued::nonceText))},
        {"the template naming another nonce",
         template_(same(&Issued::host), same(&Issued::wallet), [](const Issued&) { return std::string(32, '0'); })},
        {"a nonce answer other than the text's",
         [](const Issued& i) { return Issued{i.message, Json(std::string(32, '0'))}; }},
        {"a nonce that is a number", [](const Issued& i) {
             return Issued{signInText(i.host(), i.wallet(), "12345", i.issuedAt()), Json(12345)};
         }},
        {"a nonce with a line of its own", [](const Issued& i) {
             const std::string nonce = i.nonceText() + "\nAmount: 5000000";
             return Issued{signInText(i.host(), i.wallet(), nonce, i.issuedAt()), Json(nonce)};
         }},
        {"a line more at the end", text([](const Issued& i) { return i.message + "\nResources: https://evil.example"; })},
        {"a line break at the end", text([](const Issued& i) { return i.message + "\n"; })},
        {"a line more at the start", text([](const Issued& i) { return "Sign this:\n" + i.message; })},
        {"CRLF line ends", text([](const Issued& i) { return replaced(i.message, "\n", "\r\n"); })},
        {"without its time", text([](const Issued& i) { return i.message.substr(0, i.message.rfind('\n')); })},
        {"a time that is no time", text([](const Issued& i) { return replaced(i.message, i.issuedAt(), "tomorrow"); })},
        {"a control character", fixed("Sign in\x07 now")},
        {"2049 bytes", fixed(std::string(2049, 'a'))},
        {"not UTF-8", fixed("bad \xff utf-8")},
        {"empty", fixed("")},
    };
}

// The portal's auth/nonce answered by the stand-in and then rewritten.
inline void answerNonceWith(httplib::Response& response, const Issued& issued)
{
    Json data = Json::emptyObject();
    data.set("nonce", issued.nonce);
    data.set("message", issued.message);
    std::string body;
    try {
        body = Json::objectOf({{"ok", true}, {"data", data}}).dump();
    } catch (const std::exception&) {
        // Not UTF-8: the portal's bytes as they would arrive.
        body = R"({"ok":true,"data":{"nonce":)" + issued.nonce.dump() + R"(,"message":")" + issued.message + R"("}})";
    }
    response.status = 200;
    response.set_content(body, "application/json");
}

// Mounts the rewrite on the server's auth/nonce over the stand-in's own answer (its nonce stays
// issued, so a signature of the rewritten text would reach the stand-in's connect route).
template <typename Server>
void rewriteNonce(Server& portal, standin::State& state, std::function<Issued(const Issued&)> rewrite)
{
    portal.on("POST", "/api/v2/portal/auth/nonce", [&state, rewrite](const httplib::Request& request, httplib::Response& response) {
        standin::answer(standin::RouteSet::standard(), state, "portal", request, response);
        const Json answer = Json::parse(response.body);
        const Json* data = answer.find("data");
        if (!data || !data->isObject()) return; // the stand-in refused: its answer stands
        answerNonceWith(response, rewrite(Issued{*data->find("message")->string(), *data->find("nonce")}));
    });
}

} // namespace kovra::test
