// node's JSON.stringify(JSON.parse(text)) against Json and OrderedJSON. The fixture marks the
// documents where Json answers otherwise on purpose: it keeps insertion order where JSON.parse
// moves index-like keys first (keyOrder), prints 64-bit integers exactly (exactInteger), and
// refuses lone surrogates, numbers beyond a double and nesting past 512 levels.
#include <gtest/gtest.h>

#include <set>
#include <string>

#include <nlohmann/json.hpp>

#include "Encoding/Json.hpp"
#include "Encoding/OrderedJSON.hpp"
#include "TestSupport.hpp"

using namespace kovra;

TEST(JsonFixture, RoundTripsMatchNode)
{
    auto fixture = nlohmann::json::parse(test::readFile(std::string(KOVRA_FIXTURES_DIR) + "/js-conversions.json"));
    const auto& documents = fixture.at("documents");
    ASSERT_GE(documents.size(), 250u);
    std::size_t compared = 0;
    for (const auto& entry : documents) {
        auto text = entry.at("text").get<std::string>();
        std::set<std::string> notes;
        if (entry.contains("notes")) notes = entry.at("notes").get<std::set<std::string>>();
        SCOPED_TRACE(text.substr(0, 120));

        if (entry.contains("error")) {
            EXPECT_THROW(Json::parse(text, {.allowFragments = true}), JsonError);
            EXPECT_THROW(OrderedJSON::parse(text), OrderedJSON::ParseError);
            continue;
        }
        auto output = entry.at("output").get<std::string>();

        if (notes.count("tooDeep")) {
            EXPECT_THROW(Json::parse(text, {.allowFragments = true}), JsonError);
            EXPECT_THROW(OrderedJSON::parse(text), OrderedJSON::ParseError);
            continue;
        }
        EXPECT_EQ(OrderedJSON::parse(text).stringified(), entry.value("ordered", output));

        if (notes.count("loneSurrogate") || notes.count("outOfRange")) {
            EXPECT_THROW(Json::parse(text, {.allowFragments = true}), JsonError);
            continue;
        }
        Json value = Json::parse(text, {.allowFragments = true});
        if (notes.count("exactInteger")) {
            EXPECT_EQ(Json::parse(value.dump(), {.allowFragments = true}), value);
            continue;
        }
        // Insertion order aside, the content must be node's: reorder our text as JSON.parse would.
        if (notes.count("keyOrder")) EXPECT_EQ(OrderedJSON::parse(value.dump()).stringified(), output);
        else EXPECT_EQ(value.dump(), output);
        ++compared;
    }
    EXPECT_GT(compared, 150u);
}
