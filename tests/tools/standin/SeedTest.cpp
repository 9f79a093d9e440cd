// The stand-in's seed: the committed one is consistent, and a wrong one is refused with an error
// that names the field and never repeats a secret.
#include <gtest/gtest.h>

#include <functional>

#include "Encoding/TextCase.hpp"
#include "JsonFile.hpp"
#include "Keys/Accounts.hpp"
#include "Seed.hpp"
#include "StandinServer.hpp"
#include "TestSupport.hpp"

using namespace kovra;
using namespace kovra::standin;

namespace {

// Checks the seed reader from both sides: what the committed seed yields once read, and which
// exact message a faulty document produces. The table cases share one path: take a fresh copy of
// the committed JSON, overwrite the member at a dotted path, read the result and compare the whole
// error text. The tables therefore depend on the order and contents of the committed file, such as
// which chain stands at index 0 or 5, so an edit to the seed can call for changes here. The last
// test loads files from a temporary folder instead.
Json committed()
{
    // The file is read again at each call, so every caller owns a document it can damage without
    // touching another case.
    return readJsonFile(KOVRA_STANDIN_SEED);
}

// The member at a dotted path with [index] steps, created when missing (objects only).
Json& at(Json& root, const std::string& path)
{
    // Walks by pointer rather than by value, so that the reference returned at the end still lies
    // inside root and an assignment to it changes the caller's document.
    Json* node = &root;
    // A view of what is left of the path. It stays valid because path outlives the call and is not
    // changed.
    std::string_view rest(path);
    // One round handles one step. For "chains[0].tokens[1].symbol" the rounds take "chains[0]",
    // then "tokens[1]", then "symbol". An empty path does no round and returns root itself.
    while (!rest.empty()) {
        auto dot = rest.find('.');
        std::string step(rest.substr(0, dot));
        // The last step needs its own branch: npos + 1 wraps to 0, so substr(dot + 1) would give
        // the same text again and the loop would not end.
        rest = dot == std::string_view::npos ? std::string_view() : rest.substr(dot + 1);
        // npos stands for a step without an index, which keeps it apart from a real index of 0.
        std::size_t index = std::string::npos;
        if (auto open = step.find('['); open != std::string::npos) {
            // stoul stops at the first character that is not a digit, so "0]" gives 0 and the
            // closing bracket needs no handling. Only the first bracket of a step is read, so a
            // path can't index an array within an array.
            index = std::stoul(step.substr(open + 1));
            // Cut only after the index has been taken from it. The lookup below needs the bare
            // member name, "chains" and not "chains[0]".
            step = step.substr(0, open);
        }
        // Creating the member is what lets a case add a field the seed does not have, such as
        // "extra" or "portal.brisel.vault", to see it refused as unknown.
        if (!node->find(step)) node->set(step, Json());
        // Looked up again instead of keeping the earlier result, because the member may have been
        // added just now.
        node = node->find(step);
        // Array elements are not created and the index is not checked here, so a path may only
        // name an element that the committed seed already has.
        if (index != std::string::npos) node = &(*node->array())[index];
    }
    return *node;
}

// The seed that was read is dropped and only the message is kept. A document that is accepted
// gives "<no error>", which one case in the table below expects.
std::string readError(const Json& document)
{
    return test::errorOf([&] { Seed::read(document); });
}

} // namespace

// Reads the real seed and checks the links between its parts: wallet to allow-list, balances to
// wallet, token symbols to prices, and chains to the bundle. Other tests can build on these links,
// so a change to the seed file that breaks one shows up here first.
TEST(StandinSeed, TheCommittedSeedIsConsistent)
{
    const Seed seed = test::standinSeed();
    // The demo wallet is the first account of the public test phrase, allowed on the portal and
    // holding something on every seeded chain.
    EXPECT_EQ(seed.demoWallet.phrase.reveal(), publicTestPhrase);
    // Compared with its exact mix of upper and lower case. The balance checks below compare the
    // same spelling, while the allow-list is searched in lower case.
    EXPECT_EQ(seed.demoWallet.address, "0xf39Fd6e51aad88F6F4ce6aB8827279cffFb92266");
    // The address is lowered before the search because the list is expected to hold lower-case
    // entries. Searching for the mixed-case spelling would miss it.
    EXPECT_NE(std::find(seed.portal.allowList.begin(), seed.portal.allowList.end(), TextCase::lower(seed.demoWallet.address)),
              seed.portal.allowList.end());
    // Collects the ids in seed order, since the comparison further down checks their positions as
    // well as their values.
    std::vector<uint64_t> ids;
    for (const auto& chain : seed.chains) {
        ids.push_back(chain.chainId);
        // Starts false for each chain, and one matching balance turns it true. A chain whose
        // native balances are empty or belong only to other addresses therefore fails, with its id
        // in the message.
        bool holds = false;
        for (const auto& balance : chain.native.balances) holds |= balance.address == seed.demoWallet.address;
        EXPECT_TRUE(holds) << chain.chainId;
        // Prices are looked up by upper-case symbol, so a token spelled in lower case still finds
        // its price. count is used because it only looks and works on the const seed.
        for (const auto& token : chain.tokens) EXPECT_GT(seed.prices.count(TextCase::upper(token.symbol)), 0u) << token.symbol;
    }
    // Two chains of the portfolio list, the bundle's Ulvar chain, a chain of the extra-chain table
    // and the Brisel hub, whose deposit token sits at its Arbitrum address; last, a chain the
    // bundle does not list, for adding by hand.
    const Json bundle = readJsonFile(KOVRA_BUNDLE_FILE);
    // The order matters here. 56 stands at index 1, 42161 at index 4 and 100 at index 5, and the
    // index-based checks and the paths in the error tables rely on those places. The third id
    // comes from the bundle, so the seed has to follow the bundle if that value changes.
    EXPECT_EQ(ids, (std::vector<uint64_t>{1, 56, *bundle.find("ulvarChainId")->exactUInt64(), 59144, 42161, 100}));
    // Gathers all unlisted chains instead of testing just the last one, so that a second chain
    // marked by mistake fails as well.
    std::vector<uint64_t> unlisted;
    for (const auto& chain : seed.chains)
        if (chain.unlisted) unlisted.push_back(chain.chainId);
    EXPECT_EQ(unlisted, std::vector<uint64_t>{100});
    // A null pointer means the member is absent. This backs the unlisted mark with the bundle
    // itself: if the bundle gained chain 100, adding it by hand would no longer be what is
    // exercised.
    EXPECT_EQ(bundle.find("networks")->find("EVM")->find("100"), nullptr);
    EXPECT_EQ(seed.portal.brisel.hubChainId, 42161u);
    // Index 4 is chain 42161 in the order checked above, which is also the hub's chain id.
    EXPECT_EQ(seed.chains[4].tokens[0].address, "0xaf88d065e77c8cC2239327C5EDb3A432268e5831");
    // Amounts are exact base units of the token's decimals.
    EXPECT_EQ(seed.chains[0].tokens[0].holders[0].units.description(), "2450750000");

    // On the local Solana chain the demo wallet's Solana account (the seed's NON-EVM account, the
    // phrase's first) holds SOL and two tokens. The wallet names a mint by its first four
    // characters, so each seeded mint begins with a priced symbol.
    const std::string solanaAddress = Accounts::solana(publicTestPhrase, 0).publicKey;
    // The fatal form ends the test at once. The size checks below use it too, so that indexing
    // with [0] or [1] never reaches into a vector that is too short.
    ASSERT_EQ(seed.demoWallet.accounts.back().type, "NON-EVM");
    ASSERT_EQ(seed.solana.balances.size(), 1u);
    EXPECT_EQ(seed.solana.balances[0].address, solanaAddress);
    // SOL has 9 decimals, so 12.5 SOL is 12.5 × 1,000,000,000 = 12,500,000,000 base units.
    EXPECT_EQ(seed.solana.balances[0].units, UIntBytes(12'500'000'000));
    EXPECT_GT(seed.prices.count("SOL"), 0u);
    ASSERT_EQ(seed.solana.tokens.size(), 2u);
    for (const auto& token : seed.solana.tokens) {
        // For a mint starting "USDCLoca1" the first four characters give "USDC", and that must be
        // a priced symbol. A new mint with any other start would fail here even if it were a valid
        // address.
        EXPECT_GT(seed.prices.count(TextCase::upper(token.mint.substr(0, 4))), 0u) << token.mint;
        // Exactly one holder, so that the next line's check of holders[0] covers everyone who
        // holds the token.
        ASSERT_EQ(token.holders.size(), 1u);
        EXPECT_EQ(token.holders[0].address, solanaAddress);
    }
    EXPECT_EQ(seed.solana.tokens[0].holders[0].units, UIntBytes(1'520'750'000));
}

// Each row changes one member and states the field the reader must blame, which is not always the
// one changed. Marking chain 1 unlisted is reported at the intake entry that uses it, and a hub
// chain id of 10 is reported at hub.symbol, because the token is sought on that chain. One row
// expects no error: a profile may carry another valid wallet address.
TEST(StandinSeed, AWrongSeedNamesTheField)
{
    struct Case {
        // Written in the syntax that at() takes, without the leading "seed." that the reader puts
        // in its messages.
        std::string change; // path of the member replaced
        std::string json;   // its new value; empty removes nothing but sets null
        // The full text and not a fragment, so changing the wording of a message in the reader
        // means changing its rows here.
        std::string error;
    };
    const std::vector<Case> cases{
        {"chains", "[]", "seed.chains: at least one chain is needed"},
        {"chains[0].chainId", "0", "seed.chains[0].chainId: expected a whole number from 1 to 9007199254740991"},
        {"chains[1].chainId", "1", "seed.chains[1].chainId: the chain is seeded twice"},
        {"chains[0].tokens[0].decimals", "37", "seed.chains[0].tokens[0].decimals: expected a whole number from 0 to 36"},
        {"chains[0].tokens[0].decimals", "\"6\"", "seed.chains[0].tokens[0].decimals: expected a whole number from 0 to 36"},
        {"chains[0].tokens[0].holders", R"({"0xf39Fd6e51aad88F6F4ce6aB8827279cffFb92266": "1.0000001"})",
         "seed.chains[0].tokens[0].holders.0xf39Fd6e51aad88F6F4ce6aB8827279cffFb92266: expected a decimal amount text "
         "with at most 6 fraction digits"},
        {"chains[0].tokens[0].holders", R"({"0xF39Fd6e51aad88F6F4ce6aB8827279cffFb92266": "1"})",
         "seed.chains[0].tokens[0].holders.0xF39Fd6e51aad88F6F4ce6aB8827279cffFb92266: expected an EVM address (0x and 40 "
         "hex digits)"},
        {"chains[0].tokens[1].symbol", "\"usdc\"", "seed.chains[0].tokens[1].symbol: the symbol is seeded twice on this chain"},
        {"chains[0].tokens[0].setting", "\"wulvar address\"", "seed.chains[0].tokens[0].setting: expected a bundle setting name"},
        {"chains[0].tokens[0].supply", "\"5\"", "seed.chains[0].tokens[0].supply: unknown field"},
        {"chains[0].native.name", "\"\"", "seed.chains[0].native.name: expected a non-empty string, not an empty one"},
        {"chains[5].unlisted", "\"yes\"", "seed.chains[5].unlisted: expected true or false"},
        // A service cannot stand on a chain the settings leave out.
        {"chains[0].unlisted", "true", "seed.portal.intake.chains[0].canonicalSymbol: the chain 1 is unlisted: no service routes it"},
        {"prices.ETH", "0", "seed.prices.ETH: expected a price above 0"},
        {"prices.eth", "1", "seed.prices.eth: the symbol is priced twice"},
        {"portal.allowList", "\"0xf39Fd6e51aad88F6F4ce6aB8827279cffFb92266\"", "seed.portal.allowList: expected an array, not a string"},
        {"portal.profiles[0].wallet_address", "\"0x70997970C51812dc3A010C7d01b50e0d17dc79C8\"", "<no error>"},
        {"demoWallet.accounts[0].type", "\"Bitcoin\"", "seed.demoWallet.accounts[0].type: expected \"EVM\", \"Ulvar\" or \"NON-EVM\""},
        {"extra", "{}", "seed.extra: unknown field"},
        {"flags.document", "[]", "seed.flags.document: expected an object"},
        {"flags.backupLimit", "0", "seed.flags.backupLimit: expected a whole number from 1 to 1000"},
        {"flags.backupMaxBytes", "\"64\"", "seed.flags.backupMaxBytes: expected a whole number from 1 to 1048576"},
        {"flags.vault_sync", "true", "seed.flags.vault_sync: unknown field"},
        {"solana.balances", R"({"0xf39Fd6e51aad88F6F4ce6aB8827279cffFb92266": "1"})",
         "seed.solana.balances.0xf39Fd6e51aad88F6F4ce6aB8827279cffFb92266: expected a Solana address (Base58 of 32 bytes)"},
        {"solana.balances", R"({"oeYf6KAJkLYhBuR8CiGc6L4D4Xtfepr85fuDgA9kq96": "1.0000000001"})",
         "seed.solana.balances.oeYf6KAJkLYhBuR8CiGc6L4D4Xtfepr85fuDgA9kq96: expected a decimal amount text with at most 9 "
         "fraction digits"},
        {"solana.balances", R"({"oeYf6KAJkLYhBuR8CiGc6L4D4Xtfepr85fuDgA9kq96": "18446744074"})",
         "seed.solana.balances.oeYf6KAJkLYhBuR8CiGc6L4D4Xtfepr85fuDgA9kq96: more than 2^64 - 1 base units"},
        {"solana.tokens[0].mint", "\"USDCLoca1MintKovra1Standin1Seed1Token11111\"",
         "seed.solana.tokens[0].mint: expected a Solana address (Base58 of 32 bytes)"},
        {"solana.tokens[1].mint", "\"USDCLoca1MintKovra1Standin1Seed1Token111111\"", "seed.solana.tokens[1].mint: the mint is seeded twice"},
        {"solana.tokens[0].decimals", "20", "seed.solana.tokens[0].decimals: expected a whole number from 0 to 19"},
        {"solana.tokens[0].symbol", "\"USDC\"", "seed.solana.tokens[0].symbol: unknown field"},
        // Nothing may leave the machine: an address outside loopback is refused wherever it stands,
        // before any field is read; a loopback one is only an unknown field here.
        {"chains[2].tokens[0].logo", "\"https://example.com/wulvar.png\"",
         "seed.chains[2].tokens[0].logo: an address outside this machine (only loopback addresses may be seeded)"},
        {"portal.profiles[0].settings.feed", "\"http://127.0.0.1@evil.example/feed\"",
         "seed.portal.profiles[0].settings.feed: an address outside this machine (only loopback addresses may be seeded)"},
        {"chains[2].tokens[0].logo", "\"http://127.0.0.1:9/wulvar.png\"", "seed.chains[2].tokens[0].logo: unknown field"},
        // The portfolio page's extras.
        {"portal.portfolios[0].ledger_positions[0].id", "\"capital:4\"",
         "seed.portal.portfolios[0].ledger_positions[0].id: expected \"ledger:\" and a name"},
        {"portal.portfolios[0].ledger_positions[0].status", "\"open\"",
         "seed.portal.portfolios[0].ledger_positions[0].status: expected \"active\" or \"exited\""},
        {"portal.portfolios[0].ledger_positions[0].pools", "{}",
         "seed.portal.portfolios[0].ledger_positions[0].pools: expected an array, not an object"},
        {"portal.portfolios[0].ledger_positions[0].pools[1].current_apr", "[18.4]",
         "seed.portal.portfolios[0].ledger_positions[0].pools[1].current_apr: expected a number, a text or a Boolean"},
        {"portal.portfolios[0].pending_positions", "{}", "seed.portal.portfolios[0].pending_positions: expected an array, not an object"},
        {"portal.portfolios[0].withdraw_requests[0].amount_usdt", "null",
         "seed.portal.portfolios[0].withdraw_requests[0].amount_usdt: expected a number, a text or a Boolean"},
        {"portal.portfolios[0].detail_pools[0].position_id", "999",
         "seed.portal.portfolios[0].detail_pools[0].position_id: not a position of this portfolio"},
        {"portal.portfolios[0].withdrawal_intents[1].status", "\"bridging\"",
         "seed.portal.portfolios[0].withdrawal_intents[1].status: expected a final status"},
        {"portal.portfolios[0].withdrawal_intents[0].target_amount_usdt", "0",
         "seed.portal.portfolios[0].withdrawal_intents[0].target_amount_usdt: expected a number above 0"},
        {"portal.portfolios[0].withdrawal_intents[1].legs[0].status", "{}",
         "seed.portal.portfolios[0].withdrawal_intents[1].legs[0].status: expected a number, a text or a Boolean"},
        {"portal.portfolios[0].onchain_requests[0].position_id", "999",
         "seed.portal.portfolios[0].onchain_requests[0].position_id: not a position of this portfolio"},
        {"portal.portfolios[0].onchain_requests[0].cooldown_seconds", "0",
         "seed.portal.portfolios[0].onchain_requests[0].cooldown_seconds: expected a whole number from 1 to 2592000"},
        {"portal.portfolios[0].reposition.buffer_usd", "\"85.4\"",
         "seed.portal.portfolios[0].reposition.buffer_usd: expected a number, not a string"},
        {"portal.portfolios[0].brisel_holdings", "[]", "seed.portal.portfolios[0].brisel_holdings: expected an object, not an array"},
        {"portal.portfolios[0].reposition_availability.enabled", "\"yes\"",
         "seed.portal.portfolios[0].reposition_availability.enabled: expected a Boolean, not a string"},
        {"portal.portfolios[0].reposition_availability.max_usd", "null",
         "seed.portal.portfolios[0].reposition_availability.max_usd: expected a number, not null"},
        {"portal.portfolios[0].reposition_availability.queued", "1",
         "seed.portal.portfolios[0].reposition_availability.queued: unknown field"},
        // Where direct Brisel deposits go.
        {"portal.brisel.treasury", "\"0x12\"", "seed.portal.brisel.treasury: expected an EVM address (0x and 40 hex digits)"},
        {"portal.brisel.vault", "\"0x0000000000000000000000000000000000B71500\"", "seed.portal.brisel.vault: unknown field"},
        {"portal.brisel.hub.symbol", "\"WBTC\"", "seed.portal.brisel.hub.symbol: no token of that symbol on chain 42161"},
        {"portal.brisel.hub.chainId", "10", "seed.portal.brisel.hub.symbol: the chain 10 is not seeded"},
        {"portal.brisel.hub.bridge", "\"0x0000000000000000000000000000000000B71502\"", "seed.portal.brisel.hub.bridge: unknown field"},
        {"portal.brisel.swap", "\"0xB71501\"", "seed.portal.brisel.swap: expected an EVM address (0x and 40 hex digits)"},
        // The market.
        {"market.collectionWallet", "\"0x12\"", "seed.market.collectionWallet: expected an EVM address (0x and 40 hex digits)"},
        {"market.config.feePayer", "\"buyer\"", "seed.market.config.feePayer: expected \"SELLER\" or \"BUYER\""},
        {"market.config.commissionBps", "10001", "seed.market.config.commissionBps: expected a whole number from 0 to 10000"},
        {"market.orders[0].amountUlvar", "\"1.0000000000001\"",
         "seed.market.orders[0].amountUlvar: expected a decimal text with at most 12 fraction digits"},
        {"market.orders[0].fee", "1", "seed.market.orders[0].fee: unknown field"},
        {"market.positions", "[]", "seed.market.positions: expected an object"},
        {"market.trades", "[]", "seed.market.trades: expected an object"},
        {"market.positions.0xf39Fd6e51aad88F6F4ce6aB8827279cffFb92266.positions[0].freeToListUlvar", "\"1.0000000000001\"",
         "seed.market.positions.0xf39Fd6e51aad88F6F4ce6aB8827279cffFb92266.positions[0].freeToListUlvar: expected a decimal "
         "text with at most 12 fraction digits"},
        {"market.orders[3].queuedUlvar", "\"many\"", "seed.market.orders[3].queuedUlvar: expected a decimal text with at most 12 fraction digits"},
        {"market.sales[0].seller", "\"me\"", "seed.market.sales[0].seller: expected an EVM address (0x and 40 hex digits)"},
        {"market.buys[0]", "7", "seed.market.buys[0]: expected an object"},
        {"market.claims", "{}", "seed.market.claims: expected an array, not an object"},
    };
    for (const Case& c : cases) {
        // A new copy for each row. With a shared one, the damage of an earlier row would remain,
        // and the reader could report that instead of the fault under test.
        Json document = committed();
        // Many replacements are bare values such as 0, "6" or null. allowFragments lets the parser
        // take them although they are neither an object nor an array.
        at(document, c.change) = Json::parse(c.json, JsonParseOptions{.allowFragments = true});
        // Equality covers the field path, the reason and the absence of further text in one check.
        // The changed path is printed because the rows share this line and would otherwise be hard
        // to tell apart.
        EXPECT_EQ(readError(document), c.error) << c.change;
    }
}

// First checks what the committed section yields, then damages it row by row as in the test above,
// and last removes it whole. The seed read at the start stays in use to the end, where its vault
// address is the value the shortened seed must match.
TEST(StandinSeed, ThePortalServicesAreReadStrictly)
{
    const Seed seed = test::standinSeed();
    // A reference into seed, which lives until the end of the test, so it can still be used after
    // the table has run.
    const SeedPortalServices& services = seed.portalServices;
    EXPECT_EQ(services.vault.chainId, 56u);
    EXPECT_EQ(services.vault.address, "0x5FbDB2315678afecb367f032d93F642f64180aa3");
    // The fee is written in the seed as a decimal amount with up to 18 fraction digits and kept in
    // the smallest unit: 0.0005 × 10^18 = 500,000,000,000,000.
    EXPECT_EQ(services.vault.refundFeeWei, UIntBytes(500'000'000'000'000));
    EXPECT_EQ(services.tickets.size(), 3u);
    // The seeded messages' files: a drawn picture and a PDF document, stored as the wallet's.
    const auto& picture = services.supportFiles.at("att_seed_501_1_1");
    // The type is checked together with the leading bytes, so a file labelled as a picture but
    // holding something else would fail.
    EXPECT_EQ(picture.contentType, "image/png");
    // These are the eight bytes that open every PNG file. The escape \x89 ends before the P
    // because P is not a hex digit.
    EXPECT_EQ(picture.bytes.substr(0, 8), "\x89PNG\r\n\x1a\n");
    // A PDF names its version in its first bytes, and "%PDF-1.4" is exactly eight characters long.
    EXPECT_EQ(services.supportFiles.at("att_seed_501_2_1").bytes.substr(0, 8), "%PDF-1.4");
    // Ties the stored file to the wallet that owns the ticket. The attachment is kept apart from
    // the ticket, so the two copies of the address could drift.
    EXPECT_EQ(*services.supportAttachments.find("att_seed_501_2_1")->find("wallet_address"), *services.tickets[0].find("wallet_address"));
    // The ticket's description has to repeat the body of its first message. The two are separate
    // members and must agree.
    EXPECT_EQ(*services.tickets[0].find("description"), *services.tickets[0].find("messages")->at(0)->find("body"));
    EXPECT_EQ(*services.tickets[0].find("messages")->at(1)->find("read"), Json(false)); // the operator's reply
    // The second ticket gives the opposite value to the line above, so a reader that gave every
    // reply the same read mark would fail on one of the two.
    EXPECT_EQ(*services.tickets[1].find("messages")->at(1)->find("read"), Json(true));
    // Every explorer transaction is of a wallet on the allow-list.
    for (const Json& transaction : services.explorerTransactions)
        EXPECT_NE(std::find(seed.portal.allowList.begin(), seed.portal.allowList.end(),
                            *transaction.find("wallet_address")->string()),
                  seed.portal.allowList.end());

    // Only the expected messages use this prefix. The paths in the first column are spelled out
    // from "portalServices.", because at() starts at the document's root.
    const std::string p = "seed.portalServices.";
    struct Case {
        std::string change;
        std::string json;
        std::string error;
    };
    // Some rows are blamed on a related field. With wallet_type "solana" the fault is reported at
    // wallet_address, because the type decides which address format is required. Emptying the
    // explorer's pools is reported at protocol_activity, which needs one. A wrong first author is
    // reported at the messages list. For the repeated option "One" the second entry is blamed, so
    // the index is 1. The vault address row keeps one capital letter, so it is a mixed-case
    // address whose casing does not match.
    const std::vector<Case> cases{
        {"portalServices.support.tickets[0].status", R"("pending")",
         p + R"(support.tickets[0].status: expected one of "open", "answered", "closed")"},
        {"portalServices.support.tickets[1].id", "501", p + "support.tickets[1].id: the ticket id is seeded twice"},
        {"portalServices.support.tickets[0].messages[0].author", R"("support")",
         p + "support.tickets[0].messages: a ticket starts with the wallet's own message"},
        {"portalServices.support.tickets[0].rating", "4", p + "support.tickets[0].rating: only a closed ticket is rated"},
        {"portalServices.support.tickets[1].rating", "6", p + "support.tickets[1].rating: expected a whole number from 1 to 5"},
        {"portalServices.support.tickets[0].created_at", R"("2026-11-20")",
         p + "support.tickets[0].created_at: expected a UTC time such as 2026-11-20T10:02:00Z"},
        {"portalServices.support.tickets[0].messages[1].read", R"("no")",
         p + "support.tickets[0].messages[1].read: expected true or false"},
        {"portalServices.support.tickets[0].messages[0].attachments[0].filename", R"("notes.doc")",
         p + "support.tickets[0].messages[0].attachments[0].filename: expected a .png or .pdf name"},
        {"portalServices.support.tickets[2].closed_by", R"("robot")",
         p + R"(support.tickets[2].closed_by: expected one of "user", "support")"},
        {"portalServices.announcements[0].id", R"("fees/2026")",
         p + R"(announcements[0].id: expected letters, digits, "-", "_" and "." only)"},
        {"portalServices.announcements[1].id", R"("fees-2026-12")", p + "announcements[1].id: the announcement id is seeded twice"},
        {"portalServices.announcements[0].level", R"("urgent")",
         p + R"(announcements[0].level: expected one of "info", "warning", "maintenance")"},
        {"portalServices.feedback.ends_at", R"("2026-10-01T00:00:00Z")", p + "feedback.ends_at: the cycle must end after it starts"},
        {"portalServices.feedback.categories[0].questions[2].options", R"(["One"])",
         p + "feedback.categories[0].questions[2].options: a choice needs at least two options"},
        {"portalServices.feedback.categories[1].questions[0].options", R"(["One","One"])",
         p + "feedback.categories[1].questions[0].options[1]: the option is listed twice"},
        {"portalServices.feedback.categories[0].questions[0].question_type", R"("slider")",
         p + R"(feedback.categories[0].questions[0].question_type: expected one of "scale_1_5", "nps_0_10", "single_select", "multi_select", "free_text")"},
        {"portalServices.feedback.categories[1].questions[1].version_id", "101",
         p + "feedback.categories[1].questions[1].version_id: the version id is seeded twice"},
        {"portalServices.feedback.categories[1].category_id", R"("experience")",
         p + "feedback.categories[1].category_id: the category id is seeded twice"},
        {"portalServices.feedback.categories[1].questions", "[]",
         p + "feedback.categories[1].questions: a category needs at least one question"},
        {"portalServices.feedback.submissions", R"({"0x12":{"responses_by_version":{}}})",
         p + "feedback.submissions.0x12: expected an EVM address (0x and 40 hex digits)"},
        {"portalServices.feedback.submissions", R"({"0xf39Fd6e51aad88F6F4ce6aB8827279cffFb92266":{"responses_by_version":{"999":{}}}})",
         p + "feedback.submissions.0xf39Fd6e51aad88F6F4ce6aB8827279cffFb92266.responses_by_version.999: no question of the cycle has this version id"},
        {"portalServices.feedback.submissions", R"({"0xf39Fd6e51aad88F6F4ce6aB8827279cffFb92266":{"responses_by_version":{},"category_notes":{"gone":"x"}}})",
         p + "feedback.submissions.0xf39Fd6e51aad88F6F4ce6aB8827279cffFb92266.category_notes.gone: no category of the cycle has this id"},
        {"portalServices.explorer.transactions[0].vault_id", R"("nope")",
         p + "explorer.transactions[0].vault_id: no seeded vault has this id"},
        {"portalServices.explorer.transactions[0].hash", R"("0x12")", p + "explorer.transactions[0].hash: expected 0x and 64 hex digits"},
        {"portalServices.explorer.pools[0].category", R"("exotic")",
         p + R"(explorer.pools[0].category: expected one of "ultra_safe", "capital_safe")"},
        {"portalServices.explorer.pools[0].tvl_usd", "-1", p + "explorer.pools[0].tvl_usd: expected a number of at least 0"},
        {"portalServices.explorer.vaults[0].nav", "0", p + "explorer.vaults[0].nav: expected a number above 0"},
        {"portalServices.explorer.transactions[3].status", R"("done")",
         p + R"(explorer.transactions[3].status: expected one of "confirmed", "processing", "failed")"},
        {"portalServices.explorer.transactions[0].block_explorer_url", R"("https://bscscan.com/tx/0x1")",
         p + "explorer.transactions[0].block_explorer_url: an address outside this machine (only loopback addresses may be seeded)"},
        {"portalServices.explorer.protocol_activity.count", "1001",
         p + "explorer.protocol_activity.count: expected a whole number from 0 to 1000"},
        {"portalServices.explorer.protocol_activity.latest_at", R"("yesterday")",
         p + "explorer.protocol_activity.latest_at: expected a UTC time such as 2026-11-20T10:02:00Z"},
        {"portalServices.explorer.protocol_activity.every_minutes", "0",
         p + "explorer.protocol_activity.every_minutes: expected a whole number from 1 to 10080"},
        {"portalServices.explorer.pools", "[]", p + "explorer.protocol_activity: the protocol's activity needs a seeded pool"},
        {"portalServices.scans.steps", "0", p + "scans.steps: expected a whole number from 1 to 20"},
        {"portalServices.scans.result", "[]", p + "scans.result: expected an object"},
        {"portalServices.scans.cache[0].wallet_type", R"("solana")",
         p + "scans.cache[0].wallet_address: expected a Solana address (Base58 of 32 bytes)"},
        {"portalServices.vault.chainId", "137", p + "vault.chainId: the vault's chain is not seeded"},
        {"portalServices.vault.refundFee", R"("0")",
         p + "vault.refundFee: expected a decimal amount above 0 with at most 18 fraction digits"},
        {"portalServices.vault.address", R"("0x5fbdb2315678afecb367f032d93F642f64180aa3")",
         p + "vault.address: expected an EVM address (0x and 40 hex digits)"},
        {"portalServices.support.extra", "[]", p + "support.extra: unknown field"},
        {"portalServices.vault.rpc", R"("http://127.0.0.1:8545")", p + "vault.rpc: unknown field"},
    };
    for (const Case& c : cases) {
        Json document = committed();
        at(document, c.change) = Json::parse(c.json, JsonParseOptions{.allowFragments = true});
        // A row that is wrongly accepted fails here too, because "<no error>" equals none of the
        // messages in this table.
        EXPECT_EQ(readError(document), c.error) << c.change;
    }
    // The section may be left out: no tickets, no survey, the vault where the portal has it.
    Json document = committed();
    // Removes the member itself. Setting it to null would leave it present, which is a different
    // input from a section left out.
    document.object()->erase("portalServices");
    const Seed bare = Seed::read(document);
    EXPECT_TRUE(bare.portalServices.tickets.empty());
    // Having no survey is expressed as a null value, so code that uses feedback has to test for
    // that before looking up members.
    EXPECT_TRUE(bare.portalServices.feedback.isNull());
    // Without the section the reader must still supply a vault address, and it has to be the same
    // one that the full seed states.
    EXPECT_EQ(bare.portalServices.vault.address, services.vault.address);
}

// Covers the two secrets a seed holds. A refused phrase or password must be explained by its rule
// alone, since the message may end up in a log or on a terminal.
TEST(StandinSeed, TheDemoWalletTakesOnlyThePublicPhraseAndNeverRepeatsASecret)
{
    // This is a well-formed phrase, known from the public BIP-39 test vectors. Its refusal
    // therefore shows that the reader demands one particular phrase and not just a valid one.
    const std::string phrase = "legal winner thank year wave sausage worth useful legal winner thank yellow";
    Json document = committed();
    // Built directly as a JSON string, so the text needs no quoting or escaping as it would in the
    // tables above.
    at(document, "demoWallet.phrase") = Json(phrase);
    std::string error = readError(document);
    // Matching the whole message also shows that none of the refused words appear in it.
    EXPECT_EQ(error, "seed.demoWallet.phrase: only the local chains' public test phrase may be seeded");

    // The new-password rules hold for the throwaway password too.
    for (const auto& [password, rule] : std::vector<std::pair<std::string, std::string>>{
             {"short1!", "Password must be at least 8 characters."},
             {"kovra-local-1", "Password must include an uppercase letter."},
             {"Kovra-local", "Password must include a number."}}) {
        // Starts again from the committed seed, because the document still carries the refused
        // phrase, or the password of the round before. "short1!" has seven characters and no
        // capital letter, yet only its length is named, so the rules are applied in order and the
        // first one broken is reported.
        document = committed();
        at(document, "demoWallet.password") = Json(password);
        error = readError(document);
        EXPECT_EQ(error, "seed.demoWallet.password: " + rule);
        // Already implied by the equality above, but stated separately so that the secrecy rule
        // survives if the expected wording is edited.
        EXPECT_EQ(error.find(password), std::string::npos);
    }
    document = committed();
    // at() can only set values, so the member is erased by hand. An absent phrase has a message of
    // its own.
    document.find("demoWallet")->object()->erase("phrase");
    EXPECT_EQ(readError(document), "seed.demoWallet.phrase: missing");
}

// Uses Seed::load, which takes a path, where the tests above hand a parsed document to Seed::read.
// The two failures must stay distinguishable: one says the file cannot be read, the other that it
// is not JSON, and both name the path.
TEST(StandinSeed, AFileThatCannotBeReadOrIsNotJSONSaysWhich)
{
    test::TempDir dir;
    // Nothing creates this file in the new temporary folder, so the load fails on opening it.
    EXPECT_EQ(test::errorOf([&] { Seed::load(dir / "missing.json"); }), "seed: cannot read " + (dir / "missing.json").string());
    {
        // The stream is a temporary that is destroyed at the end of the statement, which flushes
        // and closes the file before it is loaded. The text stops inside an array, so it can't be
        // parsed.
        std::ofstream(dir / "broken.json") << "{\"chains\": [";
    }
    // rfind with position 0 can match only at the start, so a result of 0 means the message begins
    // with this text. What follows comes from the parser and is left open, so a change in its
    // wording does not fail the test.
    EXPECT_EQ(test::errorOf([&] { Seed::load(dir / "broken.json"); }).rfind("seed: " + (dir / "broken.json").string() + " is not JSON: ", 0), 0u);
}
