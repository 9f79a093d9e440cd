// The swap catalogue's token list: a deBridge answer of 3,000 tokens (tests/fixtures/swap, written
// by tests/fixtures/gen/swap-token-list.mjs) parsed, normalised and sorted (native coin, stable
// coins, then symbols by the locale's collation), beside the same work in node with Intl.Collator.
#include <fstream>
#include <sstream>
#include <string>

#include "BenchRow.hpp"
#include "NodePeer.hpp"
#include "Encoding/Json.hpp"
#include "Swap/SwapCatalogue.hpp"

using namespace kovra;
using namespace kovra::bench;

namespace {

const std::string listPath = KOVRA_BENCH_DIR "/../tests/fixtures/swap/swap-token-list.json";

const std::string& listText()
{
    static const std::string text = [] {
        std::ifstream in(listPath);
        std::stringstream out;
        out << in.rdbuf();
        if (out.str().empty()) throw Unavailable("the token list fixture is missing");
        return out.str();
    }();
    return text;
}

const Rows rows{
    {.name = "deBridge token list of 3,000: normalise and sort",
     .ours = repeat([] {
         auto records = SwapCatalogue::tokenRecords(Json::parse(listText()));
         benchmark::DoNotOptimize(records);
     }),
     .reference = "node Intl.Collator",
     .theirs = inNode("swapTokens", [] { return std::vector<std::string>{listPath}; })},
};

} // namespace
