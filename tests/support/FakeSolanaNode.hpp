#pragma once
// A scripted Solana JSON-RPC node that reads what it is sent the way a validator does: every
// transaction submitted with "sendTransaction" and every message priced with "getFeeForMessage"
// is decoded (signatures, header, account keys, blockhash, instructions) and kept, with whether
// the fee payer's signature verifies. Tests compare the decoded form with what @solana/web3.js
// decodes from its own transactions, so a difference names the instruction or account at fault.
#include <atomic>
#include <cstdint>
#include <memory>
#include <mutex>
#include <stdexcept>
#include <string>
#include <vector>

#include <nlohmann/json.hpp>

#include "Base/Bytes.hpp"
#include "Encoding/Base58.hpp"
#include "FakeNode.hpp"
#include "Signing/Solana.hpp"
#include "TestSupport.hpp"

namespace kovra::test {

inline Bytes base64Bytes(const std::string& text)
{
    static const std::string digits = "ABCDEFGHIJKLMNOPQRSTUVWXYZabcdefghijklmnopqrstuvwxyz0123456789+/";
    Bytes out;
    uint32_t bits = 0;
    int count = 0;
    for (char c : text) {
        if (c == '=') break;
        auto digit = digits.find(c);
        if (digit == std::string::npos) throw std::runtime_error("not Base64");
        bits = (bits << 6) | static_cast<uint32_t>(digit);
        count += 6;
        if (count >= 8) {
            count -= 8;
            out.push_back(static_cast<uint8_t>(bits >> count));
        }
    }
    return out;
}

// A legacy message as web3.js's Message.from and TransactionMessage.decompile present it:
// {"header", "accountKeys", "recentBlockhash", "instructions": [{"programId", "accounts":
// [{"publicKey", "isSigner", "isWritable"}], "data" (hex)}]}. Throws on a malformed message.
inline nlohmann::json decodeSolanaMessage(BytesView message)
{
    std::size_t at = 0;
    auto byte = [&]() -> uint8_t {
        if (at >= message.size()) throw std::runtime_error("message too short");
        return message[at++];
    };
    auto take = [&](std::size_t n) {
        if (message.size() - at < n) throw std::runtime_error("message too short");
        Bytes out(message.begin() + static_cast<std::ptrdiff_t>(at), message.begin() + static_cast<std::ptrdiff_t>(at + n));
        at += n;
        return out;
    };
    auto shortVec = [&]() {
        std::size_t value = 0;
        for (int shift = 0;; shift += 7) {
            uint8_t b = byte();
            value |= static_cast<std::size_t>(b & 0x7f) << shift;
            if (!(b & 0x80)) return value;
        }
    };
    nlohmann::json out;
    const int required = byte(), readonlySigned = byte(), readonlyUnsigned = byte();
    out["header"] = {{"numRequiredSignatures", required},
                     {"numReadonlySignedAccounts", readonlySigned},
                     {"numReadonlyUnsignedAccounts", readonlyUnsigned}};
    std::vector<std::string> keys(shortVec());
    for (auto& key : keys) key = Base58::encode(take(32));
    out["accountKeys"] = keys;
    out["recentBlockhash"] = Base58::encode(take(32));
    const int count = static_cast<int>(keys.size());
    auto signer = [&](int i) { return i < required; };
    auto writable = [&](int i) {
        return i < required ? i < required - readonlySigned : i < count - readonlyUnsigned;
    };
    out["instructions"] = nlohmann::json::array();
    for (std::size_t n = shortVec(); n > 0; --n) {
        nlohmann::json instruction;
        instruction["programId"] = keys.at(byte());
        instruction["accounts"] = nlohmann::json::array();
        for (std::size_t a = shortVec(); a > 0; --a) {
            int index = byte();
            instruction["accounts"].push_back(
                {{"publicKey", keys.at(static_cast<std::size_t>(index))}, {"isSigner", signer(index)}, {"isWritable", writable(index)}});
        }
        instruction["data"] = hexOf(take(shortVec()));
        out["instructions"].push_back(instruction);
    }
    if (at != message.size()) throw std::runtime_error("bytes after the message");
    return out;
}

class FakeSolanaNode {
public:
    struct Submitted {
        Bytes wire;
        Bytes message;
        nlohmann::json decoded;
        bool signatureValid = false;
        std::string signature; // Base58
    };

    FakeSolanaNode()
    {
        fake.on("sendTransaction", [this](const nlohmann::json& params) {
            Submitted tx;
            tx.wire = base64Bytes(params.at(0).get<std::string>());
            if (tx.wire.size() < 65 || tx.wire[0] != 1) throw std::runtime_error("one signature expected");
            BytesView signature = BytesView(tx.wire).subspan(1, 64);
            tx.message.assign(tx.wire.begin() + 65, tx.wire.end());
            tx.decoded = decodeSolanaMessage(tx.message);
            tx.signatureValid = Solana::verify(signature, tx.message, tx.decoded["accountKeys"][0].get<std::string>());
            tx.signature = Base58::encode(signature);
            std::string answer = "\"result\":\"" + tx.signature + "\"";
            std::lock_guard lock(mutex_);
            submitted_.push_back(std::move(tx));
            return answer;
        });
        fake.on("getFeeForMessage", [this](const nlohmann::json& params) {
            Bytes message = base64Bytes(params.at(0).get<std::string>());
            std::lock_guard lock(mutex_);
            priced_.push_back(decodeSolanaMessage(message));
            pricedBase64_.push_back(params.at(0).get<std::string>());
            return "\"result\":{\"context\":{\"slot\":1},\"value\":" + fee_ + "}";
        });
        blockhash("11111111111111111111111111111111", 500);
        fee("5000");
        statuses({R"({"slot":2,"confirmations":0,"err":null,"confirmationStatus":"confirmed"})"});
        heights({100});
    }

    std::string url() const { return fake.url(); }

    void blockhash(const std::string& hash, uint64_t lastValid)
    {
        fake.result("getLatestBlockhash", R"({"context":{"slot":1},"value":{"blockhash":")" + hash +
                                              R"(","lastValidBlockHeight":)" + std::to_string(lastValid) + "}}");
    }
    // The "value" of getFeeForMessage, as JSON text ("null" for none).
    void fee(const std::string& value)
    {
        std::lock_guard lock(mutex_);
        fee_ = value;
    }
    // One status (JSON text, "null" for none) per poll; the last repeats.
    void statuses(std::vector<std::string> list)
    {
        auto shared = std::make_shared<std::vector<std::string>>(std::move(list));
        auto polls = std::make_shared<std::atomic<std::size_t>>(0);
        fake.on("getSignatureStatuses", [shared, polls](const nlohmann::json&) {
            std::size_t i = std::min((*polls)++, shared->size() - 1);
            return R"("result":{"context":{"slot":3},"value":[)" + (*shared)[i] + "]}";
        });
    }
    // One block height per read; the last repeats.
    void heights(std::vector<uint64_t> list)
    {
        auto shared = std::make_shared<std::vector<uint64_t>>(std::move(list));
        auto reads = std::make_shared<std::atomic<std::size_t>>(0);
        fake.on("getBlockHeight", [shared, reads](const nlohmann::json&) {
            std::size_t i = std::min((*reads)++, shared->size() - 1);
            return "\"result\":" + std::to_string((*shared)[i]);
        });
    }

    std::vector<Submitted> submitted() const
    {
        std::lock_guard lock(mutex_);
        return submitted_;
    }
    std::vector<nlohmann::json> priced() const
    {
        std::lock_guard lock(mutex_);
        return priced_;
    }
    std::vector<std::string> pricedBase64() const
    {
        std::lock_guard lock(mutex_);
        return pricedBase64_;
    }

private:
    mutable std::mutex mutex_;
    std::vector<Submitted> submitted_;
    std::vector<nlohmann::json> priced_;
    std::vector<std::string> pricedBase64_;
    std::string fee_;

public:
    // Declared last so that its server stops before the state its handlers touch is gone.
    FakeNode fake;
};

} // namespace kovra::test
