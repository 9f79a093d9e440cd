#pragma once
// What the stand-in's tests send it: plain HTTP calls with their JSON answers, and the public
// development keys of the test phrase that sign in (0 and 1 are on the seeded allow-list, 2 not).
#include <initializer_list>
#include <optional>
#include <string>
#include <utility>

#include <httplib.h>

#include "Base/Bytes.hpp"
#include "Encoding/Hex.hpp"
#include "Encoding/Json.hpp"
#include "Keys/Accounts.hpp"
#include "Seed.hpp"

namespace kovra::test {

struct DevKey {
    std::string address;
    Bytes secret;
};

inline DevKey devKey(int index)
{
    auto account = Accounts::evm(standin::publicTestPhrase, index);
    return {account.address, *fromHex(account.privateKey.reveal().substr(2))};
}

struct Answer {
    int status = 0; // 0: no answer
    Json body;      // null when the body is not JSON
    std::string message() const
    {
        const Json* error = body.find("error");
        const Json* text = error ? error->find("message") : nullptr;
        return text && text->string() ? *text->string() : std::string();
    }
    const Json& data() const { return *body.find("data"); }
};

inline Answer call(const std::string& origin, const std::string& method, const std::string& path,
                   std::optional<Json> body = std::nullopt, httplib::Headers headers = {})
{
    httplib::Client client(origin);
    const std::string text = body ? body->dump() : std::string();
    auto result = method == "GET"      ? client.Get(path.c_str(), headers)
                  : method == "PATCH"  ? client.Patch(path.c_str(), headers, text, "application/json")
                  : method == "DELETE" ? client.Delete(path.c_str(), headers)
                                       : client.Post(path.c_str(), headers, text, "application/json");
    if (!result) return {};
    Answer answer{result->status, Json()};
    try {
        answer.body = Json::parse(result->body, JsonParseOptions{.allowFragments = true});
    } catch (const JsonError&) {
    }
    return answer;
}

} // namespace kovra::test
