#pragma once
// What every deposit route hands to the chain: amounts as integer token units and JSON-RPC
// quantities (never through a double), transaction hashes found in loose answers, the gas buffer
// and the Ulvar network's fixed gas price, and the ABI data of the four ERC-20 calls the engine
// makes. Pure; the selector table is built once.
#include <map>
#include <optional>
#include <string>
#include <string_view>
#include <variant>
#include <vector>

#include "Encoding/BigUInt.hpp"
#include "Encoding/Json.hpp"

namespace kovra::VantriNewPosition {

// Decimal amount → integer units of a token with `decimals`, extra fraction digits dropped:
// ("1.5", 6) → "1500000", ("-1.5", 2) → "-150". A part that is no integer text reads 0, so a
// number in exponent form gives "0"; decimals that are no number count 0.
std::string toRawAmount(const Json* amount, const Json* decimals);
// "0x" and lower-case hex of an integer text; a "0x"/"0X" text as it is; "0x0" for absent, null,
// empty or unreadable values.
std::string toHexQuantity(const Json* value);

// "0x" and 64 hex digits, after trimming.
bool isTxHash(const Json* value);
// The first hash in a loose answer: lists in order, objects by ascending key.
std::optional<std::string> unwrapTxHash(const Json* value);

// The estimate plus a fifth of it plus 50,000 gas, as a quantity; unreadable estimates count 0.
std::string addGasBuffer(const Json* gas);
// "0x4c4b40" (5,000,000 wei) on the Ulvar network, whose nodes take a fixed legacy price; none
// elsewhere (and none at all while the bundle names no Ulvar chain id).
std::optional<std::string> chainTxGas(const Json* chainId);

// Signature → "0x" and the 4-byte selector: allowance, approve, balanceOf and transfer only.
const std::map<std::string, std::string, std::less<>>& selectors();

using CallValue = std::variant<Json, BigUInt>;
// Selector and one 32-byte word per parameter. Throws Failure naming the call for a signature
// outside selectors(), a missing argument, an address that is not 40 hex digits (an optional "0x"
// before them), and an amount that is no integer text or does not fit 256 bits: such data would
// otherwise be signed as some other call.
std::string encodeCall(std::string_view signature, const std::vector<CallValue>& values);

} // namespace kovra::VantriNewPosition
