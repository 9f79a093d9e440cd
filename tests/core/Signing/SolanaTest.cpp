/*
 * Checks the building, signing and verifying of Solana transactions. Fixture instructions are
 * compiled into a message, signed and compared byte by byte with recorded wire data, and the
 * instruction builders are fed values read back from the same fixture. Hand-made keys of one
 * repeated byte then make the account order and the header flags readable in hex. The account
 * order matters most, because instructions refer to accounts by their position in the key list.
 */
#include <gtest/gtest.h>

#include "Encoding/Base58.hpp"
#include "Fixtures.hpp"
#include "Keys/Accounts.hpp"
#include "Signing/Solana.hpp"
#include "TestSupport.hpp"

using namespace kovra;
using kovra::test::fixture;
using kovra::test::hexOf;
using kovra::test::unhex;

namespace {

// For valid Base58 only; the decoded result is dereferenced unchecked.
Bytes key(const std::string& base58) { return *Base58::decode(base58); }

Solana::Instruction fromFixture(const nlohmann::json& ix)
{
    Solana::Instruction out{key(ix["programId"]), {}, unhex(ix["data"].get<std::string>())};
    for (const auto& m : ix["accounts"]) out.accounts.push_back({key(m["publicKey"]), m["isSigner"], m["isWritable"]});
    return out;
}

Bytes filled(uint8_t byte) { return Bytes(32, byte); }

// A well-formed blockhash, 32 bytes once decoded, for tests in which its value plays no part.
const std::string blockhash = Base58::encode(Bytes(32, 7));

// Runs the call and returns the kind of SolanaError it throws. If it throws nothing, the failure
// is recorded and the returned kind is only a filler.
Solana::SolanaError::Kind errorKind(const std::function<void()>& call)
{
    try {
        call();
    } catch (const Solana::SolanaError& error) {
        return error.kind();
    }
    ADD_FAILURE() << "no SolanaError";
    return Solana::SolanaError::Kind::noProgramAddress;
}

} // namespace

TEST(Solana, KeypairsFromSeedMatchWeb3)
{
    auto keys = fixture("signing/solana.json")["keys"];
    for (const auto& k : keys) {
        auto account = Accounts::solana(BytesView(unhex(k["seed"].get<std::string>())));
        EXPECT_EQ(account.privateKey.reveal(), k["privateKey"]);
        EXPECT_EQ(account.publicKey, k["publicKey"]);
    }
}

TEST(Solana, MessagesAndWireBytesMatchWeb3)
{
    auto transactions = fixture("signing/solana.json")["transactions"];
    ASSERT_EQ(transactions.size(), 40u);
    for (const auto& t : transactions) {
        std::vector<Solana::Instruction> instructions;
        for (const auto& ix : t["instructions"]) instructions.push_back(fromFixture(ix));
        // The message is compared before it is signed, so an ordering fault is told apart from a
        // signing fault.
        Bytes message = Solana::compileMessage(key(t["feePayer"]), t["recentBlockhash"].get<std::string>(), instructions);
        EXPECT_EQ(hexOf(message), t["message"]) << t["kind"];
        auto signed_ = Solana::sign(message, t["privateKey"].get<std::string>());
        EXPECT_EQ(hexOf(signed_.serialized()), t["wire"]) << t["kind"];
        EXPECT_EQ(signed_.id(), t["id"]);
        // One byte for the signature count, 64 for the single signature, then the message
        // unchanged.
        EXPECT_EQ(signed_.serialized().size(), 1 + 64 + message.size());
        // The fee payer is the only signer here, so its address serves as the public key.
        EXPECT_TRUE(Solana::verify(signed_.signature, message, t["feePayer"].get<std::string>()));
    }
}

TEST(Solana, BuiltInstructionsMatchWeb3)
{
    auto transactions = fixture("signing/solana.json")["transactions"];
    for (const auto& t : transactions) {
        const auto& ixs = t["instructions"];
        if (t["kind"] == "transfer") {
            const auto& ix = ixs[0];
            uint64_t lamports = 0;
            Bytes data = unhex(ix["data"].get<std::string>());
            // The amount sits after a four-byte instruction number, as eight little-endian bytes.
            // Reading it back lets the builder be called with the fixture's own value.
            for (int i = 0; i < 8; ++i) lamports |= uint64_t{data[4 + i]} << (8 * i);
            auto built = Solana::transfer(key(ix["accounts"][0]["publicKey"]), key(ix["accounts"][1]["publicKey"]), lamports);
            auto expected = fromFixture(ix);
            EXPECT_EQ(built.programId, expected.programId);
            EXPECT_EQ(built.accounts, expected.accounts);
            EXPECT_EQ(built.data, expected.data);
        }
        if (t["kind"] == "create associated account and transfer") {
            auto create = fromFixture(ixs[0]);
            auto transfer = fromFixture(ixs[1]);
            // The positions follow the account list of the instruction that creates an associated
            // account: payer, new account, owner, mint. These are references into create, which
            // has to outlive them.
            const Bytes& payer = create.accounts[0].publicKey;
            const Bytes& ata = create.accounts[1].publicKey;
            const Bytes& owner = create.accounts[2].publicKey;
            const Bytes& mint = create.accounts[3].publicKey;
            auto built = Solana::createAssociatedTokenAccount(payer, ata, owner, mint);
            EXPECT_EQ(built.programId, create.programId);
            EXPECT_EQ(built.accounts, create.accounts);
            EXPECT_EQ(built.data, create.data);
            // The address is also derived from mint and owner alone, which ties the derivation to
            // the account the fixture uses.
            EXPECT_EQ(Solana::associatedTokenAddress(mint, owner), ata);
            uint64_t amount = 0;
            // In a token transfer the tag is a single byte, so the amount starts at offset 1 and
            // not 4.
            for (int i = 0; i < 8; ++i) amount |= uint64_t{transfer.data[1 + i]} << (8 * i);
            auto token = Solana::tokenTransfer(transfer.accounts[0].publicKey, transfer.accounts[1].publicKey,
                                               transfer.accounts[2].publicKey, amount);
            EXPECT_EQ(token.programId, transfer.programId);
            EXPECT_EQ(token.accounts, transfer.accounts);
            EXPECT_EQ(token.data, transfer.data);
        }
    }
}

TEST(Solana, ProgramAddressesMatchWeb3)
{
    auto f = fixture("signing/solana.json");
    for (const auto& p : f["programAddresses"]) {
        std::vector<Bytes> seeds;
        for (const auto& s : p["seeds"]) seeds.push_back(unhex(s.get<std::string>()));
        // The views point into the byte vectors of seeds, which must stay alive and unchanged
        // until the search is done.
        std::vector<BytesView> views(seeds.begin(), seeds.end());
        auto found = Solana::findProgramAddress(views, key(p["programId"]));
        ASSERT_TRUE(found);
        EXPECT_EQ(Base58::encode(found->address), p["address"]);
        // The bump is compared too, as it shows that the search stopped at the same candidate.
        EXPECT_EQ(found->bump, p["bump"]);
    }
    for (const auto& a : f["associatedTokenAddresses"])
        EXPECT_EQ(Base58::encode(Solana::associatedTokenAddress(key(a["mint"]), key(a["owner"]))), a["address"]);
}

TEST(Solana, SolTransferLayout)
{
    Bytes a = filled(0xaa), b = filled(0xbb);
    Bytes message = Solana::compileMessage(a, blockhash, {Solana::transfer(a, b, 5)});
    // One signer, no read-only signer, one read-only account that does not sign, three keys.
    EXPECT_EQ(hexOf(BytesView(message).first(4)), "01000103");
    // The system program comes last because it is read-only; its address is all zeros, hence the
    // 64 zero digits.
    EXPECT_EQ(hexOf(BytesView(message).subspan(4, 96)), hexOf(a) + hexOf(b) + std::string(64, '0'));
    // blockhash, one instruction: program 2, accounts [0, 1], 12 bytes of data.
    EXPECT_EQ(hexOf(BytesView(message).subspan(132)), "01020200010c020000000500000000000000");
}

TEST(Solana, TokenTransferOrderAndFeePayerFlags)
{
    Bytes owner = filled(0x01);
    auto source = *Base58::decode("9" + std::string(43, 'z').substr(0, 43));
    // Keys whose Base58 texts differ only in one letter's case: the lower-case one sorts first.
    std::string upperText = "7EcDhSYGxXyscszYEp35KHN8vvw3svAuLKTzXwCFLtV";
    std::string lowerText = "7EcDhSYGxXyscszYEp35KHN8vvw3svAuLKTzXwCFLtv";
    Bytes upper = *Base58::decode(upperText), lower = *Base58::decode(lowerText);
    ASSERT_EQ(upper.size(), 32u);
    ASSERT_EQ(lower.size(), 32u);
    EXPECT_TRUE(Solana::localeOrder(lowerText, upperText));
    EXPECT_FALSE(Solana::localeOrder(upperText, lowerText));

    // The source is the upper-case key and the destination the lower-case one, yet the message
    // lists the destination first: writable accounts are sorted by their Base58 text, not by their
    // place in the instruction.
    Bytes message = Solana::compileMessage(owner, blockhash, {Solana::tokenTransfer(upper, lower, owner, 1)});
    EXPECT_EQ(hexOf(BytesView(message).first(4)), "01000104");
    EXPECT_EQ(hexOf(BytesView(message).subspan(4, 32 * 4)),
              hexOf(owner) + hexOf(lower) + hexOf(upper) + hexOf(Solana::tokenProgram()));

    // The fee payer listed again read-only stays first, signer and writable.
    Solana::Instruction custom{filled(0x99), {{owner, false, false}, {filled(0x02), false, true}}, {}};
    Bytes again = Solana::compileMessage(owner, blockhash, {custom});
    EXPECT_EQ(hexOf(BytesView(again).first(4)), "01000103");
    EXPECT_EQ(hexOf(BytesView(again).subspan(4, 32)), hexOf(owner));
}

// An account named by several instructions appears once and keeps the strongest flags it was
// given. The second half pins the text order used for sorting keys.
TEST(Solana, MergedFlagsAndLocaleOrder)
{
    Bytes payer = filled(0x01), shared = filled(0x05), program = filled(0x09);
    Solana::Instruction first{program, {{shared, false, false}}, {}};
    Solana::Instruction second{program, {{shared, false, true}}, {}};
    Bytes message = Solana::compileMessage(payer, blockhash, {first, second});
    // payer, shared (now writable), program (read-only): header 1 0 1, three keys.
    EXPECT_EQ(hexOf(BytesView(message).first(4)), "01000103");

    // Letters are compared without regard to case first, so "a" precedes "B" although its byte
    // value is higher. Case decides only between otherwise equal texts, at the first difference
    // and with lower case first: "aB" comes before "Ab". Digits precede letters, a prefix precedes
    // the longer text, and equal texts give false, as a sort needs.
    struct Case {
        std::string a, b;
        bool before;
    } cases[] = {{"1", "A", true}, {"9", "a", true}, {"a", "B", true}, {"B", "a", false}, {"ab", "AB", true},
                 {"AB", "ab", false}, {"aB", "Ab", true}, {"abc", "abc", false}, {"ab", "abc", true}, {"z", "Z1", true}};
    for (const auto& c : cases) EXPECT_EQ(Solana::localeOrder(c.a, c.b), c.before) << c.a << " " << c.b;
}

TEST(Solana, RefusedInputs)
{
    Bytes a = filled(0xaa);
    auto account = Accounts::solana(BytesView(filled(0x42)));
    std::string secret(account.privateKey.reveal());
    using Kind = Solana::SolanaError::Kind;
    // One byte short, one byte long, and empty.
    for (std::size_t size : {31u, 33u, 0u}) {
        std::string hash = Base58::encode(Bytes(size, 3));
        EXPECT_EQ(errorKind([&] { Solana::compileMessage(a, hash, {}); }), Kind::invalidBlockhash) << size;
    }
    // These four characters are missing from the Base58 alphabet, so this fails in decoding and
    // not on length.
    EXPECT_EQ(errorKind([&] { Solana::compileMessage(a, "0OIl", {}); }), Kind::invalidBlockhash);
    // 32 bytes alone are refused; the secret key text has to carry the public key as well.
    EXPECT_EQ(errorKind([&] { Solana::sign(Bytes{1}, Base58::encode(filled(1))); }), Kind::invalidKey);
    // Spaces and tabs around the key are tolerated, as the next two checks show, but a line break
    // is not.
    EXPECT_EQ(errorKind([&] { Solana::sign(Bytes{1}, secret + "\n"); }), Kind::invalidKey);
    EXPECT_NO_THROW(Solana::sign(Bytes{1}, secret + " "));
    EXPECT_EQ(Solana::sign(Bytes{1}, " \t" + secret).signature, Solana::sign(Bytes{1}, secret).signature);

    // 300 distinct writable accounts cannot be written in one-byte indexes.
    Solana::Instruction big{filled(0x99), {}, {}};
    for (int i = 0; i < 300; ++i) {
        Bytes k(32, 0);
        // The counter is spread over two bytes, so that 299 becomes 2b 01 and the 300 keys stay
        // distinct. The third byte keeps the first key from being all zeros, which is the system
        // program's address.
        k[0] = static_cast<uint8_t>(i);
        k[1] = static_cast<uint8_t>(i >> 8);
        k[2] = 1;
        big.accounts.push_back({k, false, true});
    }
    EXPECT_EQ(errorKind([&] { Solana::compileMessage(a, blockhash, {big}); }), Kind::messageTooLarge);
}

TEST(Solana, SignAndVerifyMessages)
{
    auto account = Accounts::solana(BytesView(filled(0x42)));
    std::string secret(account.privateKey.reveal());
    std::string signature = Solana::signMessage("hello", secret);
    Bytes signatureBytes = *Base58::decode(signature);
    EXPECT_TRUE(Solana::verify(signatureBytes, asBytes("hello"), account.publicKey));
    // Each refusal is a plain false and no exception: a changed message, a key that is not Base58,
    // a different key, and a signature one byte short.
    EXPECT_FALSE(Solana::verify(signatureBytes, asBytes("hellO"), account.publicKey));
    EXPECT_FALSE(Solana::verify(signatureBytes, asBytes("hello"), "not base58 0OIl"));
    EXPECT_FALSE(Solana::verify(signatureBytes, asBytes("hello"), Base58::encode(filled(1))));
    EXPECT_FALSE(Solana::verify(Bytes(63, 0), asBytes("hello"), account.publicKey));
}

// Seven bits go into each byte, lowest first, with the top bit set while more follow. For 300 the
// low seven bits are 2c, written as ac, and the remaining 2 follows. The cases sit on both sides
// of each change in length, at 127/128 and 16383/16384.
TEST(Solana, ShortVec)
{
    struct Case {
        std::size_t count;
        std::string bytes;
    } cases[] = {{0, "00"}, {1, "01"}, {127, "7f"}, {128, "8001"}, {300, "ac02"}, {16383, "ff7f"}, {16384, "808001"}};
    for (const auto& c : cases) EXPECT_EQ(hexOf(Solana::shortVec(c.count)), c.bytes) << c.count;
}

// Pins the program addresses themselves, since a wrong one would lead to different derived
// accounts and instructions.
TEST(Solana, WellKnownPrograms)
{
    EXPECT_EQ(Solana::systemProgram(), Bytes(32, 0));
    EXPECT_EQ(Base58::encode(Solana::tokenProgram()), "TokenkegQfeZyiNwAJbNbGKPFXCWuBvf9Ss623VQ5DA");
    EXPECT_EQ(Base58::encode(Solana::associatedTokenProgram()), "ATokenGPvbdGVxr1b2hvZbsiqW5xWH25efTNsLJA8knL");
}
