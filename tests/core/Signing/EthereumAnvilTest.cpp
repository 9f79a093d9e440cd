// A transaction signed here is accepted by a real EVM node and recovered to the right sender.
#include <gtest/gtest.h>

#include <cstdlib>
#include <filesystem>
#include <fstream>

#include "Encoding/Json.hpp"
#include "Encoding/UIntBytes.hpp"
#include "Keys/Accounts.hpp"
#include "Network/URLSession.hpp"
#include "Signing/Ethereum.hpp"
#include "TestSupport.hpp"

using namespace kovra;
using kovra::test::unhex;

namespace {

// Reads the node's address from the file "url" in the directory named by KOVRA_ANVIL_STATE. The
// result is empty if the variable is unset or the file cannot be read, and the test then fails; it
// is not skipped.
std::string anvilURL()
{
    const char* state = std::getenv("KOVRA_ANVIL_STATE");
    if (!state) return {};
    std::string url;
    // getline already drops the newline; the loop below also removes a carriage return left by a
    // CRLF file.
    std::getline(std::ifstream(std::filesystem::path(state) / "url"), url);
    while (!url.empty() && (url.back() == '\n' || url.back() == '\r')) url.pop_back();
    return url;
}

// Sends one JSON-RPC request and returns its result. An answer without "result", such as an RPC
// error, throws with the method name and the whole body, so the cause shows in the test output.
Json call(const std::string& url, const std::string& method, Json params)
{
    Json request = Json::emptyObject();
    request.set("jsonrpc", Json("2.0"));
    // A fixed id is enough, as each request waits for its own answer.
    request.set("id", Json(1));
    request.set("method", Json(method));
    request.set("params", std::move(params));
    HTTPRequest post;
    post.url = url;
    post.method = "POST";
    post.headers.push_back({"Content-Type", "application/json"});
    post.body = toBytes(request.dump());
    auto response = URLSession::shared()->perform(post);
    std::string text(response.body.begin(), response.body.end());
    Json answer = Json::parse(text);
    if (!answer.find("result")) throw std::runtime_error(method + ": " + text);
    return *answer.find("result");
}

// Expects a JSON string in hex; stoull with base 16 accepts the 0x prefix, so "0x7a69" gives
// 31337.
uint64_t quantity(const Json& value) { return std::stoull(*value.string(), nullptr, 16); }

// anvil's first funded development account.
const Bytes devKey = unhex("ac0974bec39a17e36ba4a6b4d238ff944bacb478cbed5efcae784d7bf4f2ff80");

} // namespace

TEST(EthereumAnvil, SignedTransactionsAreAcceptedAndRecovered)
{
    std::string url = anvilURL();
    ASSERT_FALSE(url.empty());
    auto dev = Accounts::evm(BytesView(devKey));
    EXPECT_EQ(dev.address, "0xf39Fd6e51aad88F6F4ce6aB8827279cffFb92266");
    auto recipient = Accounts::evm(std::string_view("0x59c6995e998f97a5a0044966f0945389dc9e86dae88c7a8412f4603b6b78690d"));

    uint64_t chainId = quantity(call(url, "eth_chainId", Json(JsonArray{})));
    // "pending" also counts transactions still waiting to be mined, so the nonce follows on from
    // them.
    uint64_t nonce = quantity(call(url, "eth_getTransactionCount", Json(JsonArray{Json(dev.ulvarAddress()), Json("pending")})));

    Ethereum::Transaction legacy;
    legacy.chainId = chainId;
    legacy.nonce = nonce;
    // Exactly the gas a plain transfer uses.
    legacy.gasLimit = UIntBytes(21000);
    legacy.to = recipient.address;
    legacy.value = *UIntBytes::fromText("1000000000000000");
    legacy.fees = Ethereum::Transaction::Legacy{*UIntBytes::fromText("3000000000")};

    Ethereum::Transaction typeTwo = legacy;
    // Sent second, so it takes the following nonce.
    typeTwo.nonce = nonce + 1;
    typeTwo.data = {0xde, 0xad, 0xbe, 0xef};
    // The four data bytes cost gas on top of the 21000, hence the higher limit.
    typeTwo.gasLimit = UIntBytes(30000);
    typeTwo.fees = Ethereum::Transaction::EIP1559{*UIntBytes::fromText("3000000000"), *UIntBytes::fromText("1000000000")};

    // The order matters: the second nonce is valid only after the first transaction.
    for (const auto& tx : {legacy, typeTwo}) {
        auto signed_ = Ethereum::sign(tx, devKey);
        Json hash = call(url, "eth_sendRawTransaction", Json(JsonArray{Json(signed_.raw)}));
        // The hash worked out locally must be the one the node computes from the raw bytes.
        EXPECT_EQ(*hash.string(), signed_.hash);
        Json mined = call(url, "eth_getTransactionByHash", Json(JsonArray{Json(signed_.hash)}));
        ASSERT_TRUE(mined.isObject());
        // The node recovers the sender from the signature, so a wrong signature or signing hash
        // would show up as a different address.
        EXPECT_EQ(*mined.find("from")->string(), dev.ulvarAddress());
        EXPECT_EQ(*mined.find("to")->string(), recipient.ulvarAddress());
        // Automining runs just after the answer; mining a block now makes the receipt certain.
        call(url, "evm_mine", Json(JsonArray{}));
        Json receipt = call(url, "eth_getTransactionReceipt", Json(JsonArray{Json(signed_.hash)}));
        ASSERT_TRUE(receipt.isObject()) << "not mined";
        EXPECT_EQ(*receipt.find("status")->string(), "0x1");
    }
}
