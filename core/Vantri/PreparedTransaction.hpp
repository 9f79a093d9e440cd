#pragma once
// A transaction the portal prepared, decoded for the person who must confirm it: the chain (id and
// name), the signing wallet and the whole target address, the coin value in wei and in coin units,
// the call (an ERC-20 transfer or approval read out, "unlimited" spelled out for an approval of
// everything, any other call by its selector), the nonce, the gas limit and the fee cap with the
// most the network fee can be. It is built from the very transaction that is then signed, so what
// is confirmed is what is signed.
#include <cstdint>
#include <optional>
#include <string>

#include "Base/Bytes.hpp"
#include "Encoding/UIntBytes.hpp"
#include "Signing/Ethereum.hpp"

namespace kovra {

struct PreparedTransaction {
    // ERC-20 transfer(address,uint256) or approve(address,uint256) call data.
    struct TokenCall {
        enum class Kind { transfer, approve };
        Kind kind = Kind::transfer;
        std::string party;      // the recipient or the spender, EIP-55
        UIntBytes amount;       // in the token's base units
        bool unlimited = false; // an approval of 2^256 - 1
        // "an unlimited amount" for such an approval, else "<amount> base units".
        std::string amountText() const;
        bool operator==(const TokenCall&) const = default;
    };

    uint64_t chainId = 0;
    std::string chainName;  // the chain's name in the network catalogue; "" when it is not there
    std::string coinSymbol; // the chain's coin in the network catalogue; "" when it is not there
    std::string from;       // the signing wallet, EIP-55
    std::string to;         // the target, EIP-55
    UIntBytes value;        // wei
    std::string valueText;  // the value in coin units, exact ("0.0005")
    Bytes data;
    std::optional<TokenCall> tokenCall;
    std::string selector; // "0x" and the first four bytes of call data, "" without call data
    // The call in words, every address whole: "Approve 0x… to spend an unlimited amount of the
    // token 0x…",
    // "Send 1500000 base units of the token 0x… to 0x…", "Call 0x278ecde1 on 0x…", "Pay 0x…
    // without a call".
    std::string callText;
    uint64_t nonce = 0;
    UIntBytes gasLimit;
    UIntBytes feeCap;                      // maxFeePerGas, or the legacy gas price
    std::optional<UIntBytes> priorityFee;  // EIP-1559 only
    UIntBytes maximumFee;                  // gasLimit × feeCap, wei
    std::string maximumFeeText;            // in coin units

    // The review of a transaction (whose target is a well-formed address) signed by `from`.
    static PreparedTransaction of(const Ethereum::Transaction& transaction, std::string_view from,
                                  std::string coinSymbol, std::string chainName);
    // The ERC-20 call the data holds: the selector, then an address word with 12 zero bytes and an
    // amount word (as the token's ABI decoder reads it, bytes beyond are ignored); none otherwise.
    static std::optional<TokenCall> tokenCallOf(BytesView data);

    bool operator==(const PreparedTransaction&) const = default;
};

} // namespace kovra
