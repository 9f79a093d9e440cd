// Contract return data and receipts come from whatever node the user points the wallet at: the
// ABI decoders and the revert text must never crash, and every failure is the decoders' RPCError.
#include <cstdlib>
#include <string_view>

#include "Encoding/Json.hpp"
#include "Network/ABI.hpp"
#include "Network/EthersErrors.hpp"
#include "Network/JSONRPCClient.hpp"

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size)
{
    kovra::BytesView bytes(data, size);
    try {
        kovra::ABI::string(bytes);
    } catch (const kovra::RPCError&) {
    }
    try {
        if (kovra::ABI::uint(bytes).bytes().size() > 32) std::abort();
    } catch (const kovra::RPCError&) {
    }
    try {
        kovra::Json receipt = kovra::Json::parse(std::string_view(reinterpret_cast<const char*>(data), size));
        std::string text = kovra::EthersErrors::revertMessage(receipt);
        if (!text.starts_with("transaction execution reverted (")) std::abort();
    } catch (const kovra::JsonError&) {
    }
    return 0;
}
