#pragma once
// The stand-in's seed: the small committed document (tools/standin/seed.json) that every answer of
// the stand-in and every local chain grows from. It is read strictly: a missing or unknown member,
// a value of the wrong type or out of range stops the reading with a SeedError naming the field
// ("seed.chains[1].tokens[0].decimals: …"), and so does any address in it that is not on this
// machine. An error never repeats a value: the demo wallet's phrase and password are public test
// values, but they still stay out of every log line.
//
// A later issue adds its section in three steps: a record here, a member of Seed, and a reader
// in Seed.cpp (readSeed) that takes the section through SeedFields.
#include <cstdint>
#include <filesystem>
#include <map>
#include <optional>
#include <string>
#include <string_view>
#include <utility>
#include <vector>

#include "Base/Bytes.hpp"
#include "Base/Error.hpp"
#include "Encoding/Json.hpp"
#include "Encoding/UIntBytes.hpp"

namespace kovra::standin {

class SeedError : public Error {
public:
    using Error::Error;
};

// An amount held by an address: the decimal text as seeded and its base units.
struct SeedHolding {
    std::string address; // EIP-55, or Base58 on the Solana chain
    std::string amount;
    UIntBytes units;
};

struct SeedNative {
    std::string name;
    std::string symbol;
    std::vector<SeedHolding> balances;
};

struct SeedToken {
    std::string name;
    std::string symbol;
    int decimals = 18;
    std::vector<SeedHolding> holders;
    // The bundle setting that receives the deployed address ("wulvarAddress"), or empty.
    std::string setting;
    // Where the token is placed, as on its real network (the canonical deposit tokens), or empty
    // for a deployed address of its own.
    std::string address;
};

struct SeedChain {
    uint64_t chainId = 0;
    SeedNative native;
    std::vector<SeedToken> tokens;
    // A network the bundle settings do not list ("unlisted": true): its node runs and holds its
    // balances, but the settings point at it nowhere and no service routes it. The user adds it
    // by hand, as a custom network.
    bool unlisted = false;
};

// The local Solana chain: SOL balances and SPL Token mints at fixed addresses (Base58 of 32 bytes),
// each with its holders. Amounts are decimal texts in whole SOL or whole tokens, at most 2^64 - 1
// base units.
struct SeedSolanaToken {
    std::string mint;
    int decimals = 0;
    std::vector<SeedHolding> holders;
};

struct SeedSolana {
    std::vector<SeedHolding> balances; // lamports
    std::vector<SeedSolanaToken> tokens;
};

// One wallet's holdings at the portal, as the portal answers them: the summary figures, the
// positions with their pools, the deposits and what can be withdrawn.
struct SeedPortfolio {
    Json summary;               // an object of numbers and texts
    JsonArray positions;        // objects, each with its "pools"
    JsonArray deposits;         // objects
    Json withdrawals;           // {"available_usdt", "fast_available_usdt", "min_withdrawal_usdt", "cooloff_hours"}
    // Rows of a positions page when the request names none (optional in the seed; a small one
    // spreads a few positions over several pages).
    uint64_t positionsPerPage = 20;

    // What the portfolio page reads besides, each optional in the seed. Rows are objects of
    // numbers, texts and Booleans, answered as they are.
    JsonArray ledgerPositions;  // ledger records ("id" "ledger:…", "is_ledger_position") with their "pools"
    JsonArray pendingPositions; // deposits not deployed yet, listed in the summary
    std::map<uint64_t, JsonArray> detailPools; // position id → rows only its detail lists (idle cash)
    JsonArray withdrawRequests; // withdrawal requests the operator has not serviced yet
    // Withdrawal intents that ended before the stand-in started, oldest first: "id", a final
    // "status", "target_amount_usdt", "created_at" and their "legs".
    JsonArray withdrawalIntents;
    // On-chain requests of the vaults in their cool-down: "id", "position_id", "shares_locked" and
    // "cooldown_seconds", counted from when the stand-in first serves the wallet (the vault pays
    // the request out when it ends).
    JsonArray onchainRequests;
    Json reposition;            // {"buffer_usd", "requests"}, or null
    Json briselHoldings;        // the Brisel vault holding, or null
    // What may move into the Brisel vault: {"max_usd", "brisel_deposited_usd", "enabled",
    // "in_progress"}, or null (nothing may move).
    Json repositionAvailability;
};

// Where the portal takes deposits from: each intake chain is a seeded chain with the symbol of its
// canonical token (a seeded token of that chain) and the router the deposit routes point at;
// collateral assets and the Brisel Ulvar Tolk entry are seeded tokens too. The bounds are USD, and
// quotes charge a bridge fee of a fixed part plus a rate of the amount.
struct SeedIntakeChain {
    std::string chain; // the portal's network key ("eth", "bsc", …)
    uint64_t chainId = 0;
    std::string canonicalSymbol;
    std::string intakeRouter; // EIP-55
};
struct SeedCollateral {
    std::string chain;
    uint64_t chainId = 0;
    std::string symbol;
    std::string custodyAddress; // EIP-55
    std::string venue;
};
struct SeedIntake {
    double minimumDepositUsd = 50;
    double maximumDepositUsd = 100000;
    double bridgeFeeUsd = 1.5;
    double bridgeFeeRate = 0.001;
    std::vector<SeedIntakeChain> chains;
    std::vector<SeedCollateral> collateral;
    uint64_t tolkChainId = 0; // 0: no Brisel Ulvar Tolk entry
    std::string tolkSymbol;
};

// Where direct Brisel deposits go: a plain account that stands for the vault's treasury on every
// chain. The hub is the chain the vault takes deposits on and its deposit token; other tokens there
// are swapped first through the swap mock, and other chains bridge through the bridge mock (both
// placed on every local chain, the swap mock's reserve seeded as a holder of the hub's token).
struct SeedBrisel {
    std::string treasury; // EIP-55; empty when not seeded
    std::string hubChain; // the portal's network key ("arbitrum"); empty without a hub
    uint64_t hubChainId = 0;
    std::string hubSymbol;
    std::string swap;   // EIP-55; empty when not seeded
    std::string bridge; // EIP-55; empty when not seeded
};

struct SeedPortal {
    std::vector<std::string> allowList; // lower case
    std::map<std::string, Json> profiles; // lower-case wallet → profile object
    std::map<std::string, SeedPortfolio> portfolios; // lower-case wallet → holdings
    SeedIntake intake;
    SeedBrisel brisel;
};

// The vault that prepared actions pay into: its chain (one of the seeded chains), the address its
// code is placed at, and the fee a deposit refund pays, in the chain's coin.
struct SeedVault {
    uint64_t chainId = 56;
    std::string address = "0x5FbDB2315678afecb367f032d93F642f64180aa3"; // EIP-55
    std::string refundFee = "0.0005";
    UIntBytes refundFeeWei{500'000'000'000'000};
};

// A file the support desk serves as an upload of the wallet: its owner (lower case), type and bytes.
struct SeedFile {
    std::string wallet;
    std::string contentType;
    std::string bytes;
};

// What the portal's support, announcement, feedback, explorer and scan pages grow from, and the
// vault. Records keep the portal's member names; the reader checks each member's type.
struct SeedPortalServices {
    JsonArray tickets;              // {"id", "wallet_address", "subject", "status", "created_at", "messages"}
    Json supportAttachments = Json::emptyObject(); // id → the seeded messages' attachment records
    std::map<std::string, SeedFile> supportFiles;  // id → their bytes (pictures and PDF documents drawn here)
    JsonArray announcements;        // {"id"?, "title", "body", "level", "published_at"?, "image_path"?, "read_at"?}
    Json feedback;                  // the survey cycle {"cycle_id", "title", "starts_at", "ends_at", "categories", "submissions" {wallet: earlier answers}}, or null
    JsonArray explorerVaults;       // {"id", "name", "strategy_name", "chain", "chain_id", "deposit_token", "tvl_usd", "apr", "nav", "inception_at"}
    JsonArray explorerTransactions; // {"hash", "type", "wallet_address", "vault_id", "strategy_name", "chain", "amount_usd", "created_at", "status", "pair"?, "dex"?, "block_explorer_url"?}
    // The protocol's own activity, made up on the fly so that the explorer has pages to turn:
    // `count` transactions on the seeded pools, one every `everyMinutes` back from `latestAt`.
    struct ExplorerActivity {
        uint64_t count = 0;
        std::string latestAt;
        uint64_t everyMinutes = 60;
    };
    ExplorerActivity explorerActivity;
    // One wallet's own operations, made up the same way, so that its history has pages too.
    struct ExplorerWalletActivity {
        std::string wallet; // lower case; "" for none
        uint64_t count = 0;
        std::string latestAt;
        uint64_t everyMinutes = 60;
    };
    ExplorerWalletActivity explorerWalletActivity;
    JsonArray explorerPools;        // {"pool_address", "pair", "dex", "network", "category", "fee_tier", "tvl_usd", "apr", "volume_24h_usd", "token0_address", "token1_address", "trades_24h", "gecko_terminal_url"?, "history"}
    uint64_t explorerMadeUpPools = 0; // pools made up after the seeded ones, for a universe of pages
    int64_t scanSteps = 3;          // progress events before a scan's result
    Json scanResult;                // the results object a new scan ends with
    std::map<std::string, Json> scanCache; // lower-case wallet → {"wallet_type", "scan_results", "scanned_at"}
    SeedVault vault;
};

// The Tesmo release-pool programme on the maker's backend. Rows keep the backend's member names and
// are answered as they are (history pages of them as {"data", "meta"}); each range's chart keeps
// its members in their seeded order, which the sold chart draws in.
struct SeedTesmo {
    std::string stakeDeposit; // the programme's stake deposit wallet, EIP-55
    JsonArray phases;         // objects; "categories" is JSON text, as the backend sends it
    Json summary;             // the programme's summary object
    Json walletSummary;       // every wallet's summary object
    Json charts;              // range → {"date": [...], exchange key: [...]…}
    JsonArray stakes;         // history rows ({"userAddress", "category", "phase", "value", "stakedAt", …})
    JsonArray releases;       // rows with "dexName"
    JsonArray claims;         // rows with "walletAddress"
    Json eligibility;         // every wallet's eligibility object (its stake slots)
};

// The maker's swap backend: the wrapped-Ulvar swap's quote and status, its deposit signer, the
// Pyrin exchange's tokens and the deBridge swap history. Rows keep the backend's member names.
struct SeedSwapBackend {
    std::string depositSigner; // WULVAR_ETH_SWAP_SIGNER, EIP-55
    std::string custodyWallet; // where WUlvar swaps from the Ulvar chain are paid in, EIP-55
    Json quote;                // what every quote carries beside its id and the figures priced from the seed
    Json status;               // the status object of a known quote or order
    JsonArray pyrinTokens;     // objects
    JsonArray history;         // deBridge swap rows, owned by their "SourceAddress"
};

// The Pyrin exchange's contracts on the Ulvar chain, as the maker's backend names them.
struct SeedPyrin {
    std::string router;      // EIP-55
    std::string poolFactory; // EIP-55
    std::string feeManager;  // EIP-55
};

// The reward services: every wallet's XP answer, and the wallets that played three DAdi games.
struct SeedRewards {
    Json xp;                              // the XP answer's data object
    std::vector<std::string> dadiPlayers; // lower case
};

// deBridge's DLN order API: the supported chains, each chain's token map, the order ids of source
// transactions and the orders' status objects, in deBridge's member names.
struct SeedDeBridge {
    JsonArray chains;                          // objects
    std::map<uint64_t, Json> tokens;           // chain id → {address: token object}
    std::map<std::string, JsonArray> orderIds; // lower-case transaction hash → order id texts
    std::map<std::string, Json> statuses;      // order id → status object
};

// The maker's flags document, served as it stands, and the bounds of its backup server.
struct SeedFlags {
    Json document;               // an object
    uint64_t backupLimit = 0;    // records one server keeps
    uint64_t backupMaxBytes = 0; // the largest record body it takes
};

// The peer-to-peer market: where its payments go, its configuration, the seeded order book and
// trades, and each wallet's position. Rows keep the market's member names and are answered as
// they are; orders the market takes are added to the book as they come.
struct SeedMarket {
    std::string collectionWallet; // EIP-55; empty when the market is not seeded
    Json config;                  // {"commissionBps", "feePayer", "tolkUsdRate", "termsVersion", …}
    Json bookLimit;               // the book's queue, {"queuedOrders", "queuedUlvar"}; null when none
    // Purchases answered as they stand: {"paymentUuid", "buyer", "status", "grossWei", "legs", …}; a
    // pending one may give "expiresInSeconds", counted from each answer, in place of "expiresAt".
    JsonArray payments;
    JsonArray orders;             // {"orderUuid", "seller", "summaryId", "amountUlvar", "priceUsd", "expiresAt", "status", …}
    Json trades;                  // {"lastPriceUsd", "h24", "d30", "referenceMarketPrice", "fills"}
    // lower-case wallet → {"address", "minAmountUlvar", "positions": [{"summaryId", "freeToListUlvar", …}], …}
    std::map<std::string, Json> positions;
    // The account history, each with its owner in lower case: {"seller", "settledAt", "priceUsd",
    // "filledUlvar", "sellerCreditWei", "payout"}, {"buyer", "paymentUuid", "status", …} and
    // {"wallet", "kind", "rewardInUSD" or "rewardValue", "status", "txHash", …}.
    JsonArray sales;
    JsonArray buys;
    JsonArray claims;
};

struct SeedAccount {
    std::string type; // "EVM", "Ulvar" or "NON-EVM"
    std::string name;
};

struct DemoWallet {
    SecretString phrase;   // only ever the local chains' public test phrase
    SecretString password; // throwaway
    std::string address;   // the phrase's first EVM account, EIP-55
    std::vector<SeedAccount> accounts; // created after the first EVM account, in order
};

struct Seed {
    std::vector<SeedChain> chains;
    SeedSolana solana;
    std::map<std::string, double, std::less<>> prices; // upper-case symbol → USD
    SeedPortal portal;
    SeedPortalServices portalServices;
    SeedTesmo tesmo;
    SeedSwapBackend swapBackend;
    SeedPyrin pyrin;
    SeedRewards rewards;
    SeedDeBridge debridge;
    SeedFlags flags;
    SeedMarket market;
    DemoWallet demoWallet;

    static Seed read(const Json& document);
    static Seed load(const std::filesystem::path& file);
};

// The phrase of the local chains' development accounts, public on purpose.
inline constexpr std::string_view publicTestPhrase =
    "test test test test test test test test test test test junk";

// A strict view of one JSON object of the seed: every member read is remembered, and done()
// refuses the members nobody read. Each error names the field by its path.
class SeedFields {
public:
    SeedFields(const Json& value, std::string path);

    const std::string& path() const noexcept { return path_; }
    std::string field(std::string_view key) const { return path_ + "." + std::string(key); }

    const Json& required(std::string_view key);
    const Json* optional(std::string_view key);

    std::string text(std::string_view key);            // a non-empty string
    std::optional<std::string> optionalText(std::string_view key);
    uint64_t whole(std::string_view key, uint64_t minimum, uint64_t maximum);
    double number(std::string_view key);               // finite
    const JsonArray& array(std::string_view key);
    SeedFields object(std::string_view key);

    // Throws for the first member that was not read.
    void done() const;

    [[noreturn]] static void fail(const std::string& path, const std::string& problem);

private:
    const JsonObject* object_;
    std::string path_;
    std::vector<std::string> read_;
};

// Reads the "tesmo", "swapBackend", "pyrin", "rewards", "debridge" and "flags" sections (SeedBackend.cpp).
SeedTesmo readTesmo(SeedFields fields);
SeedSwapBackend readSwapBackend(SeedFields fields);
SeedPyrin readPyrin(SeedFields fields);
SeedRewards readRewards(SeedFields fields);
SeedDeBridge readDeBridge(SeedFields fields);
SeedFlags readFlags(SeedFields fields);

// Reads the "market" section (SeedMarket.cpp).
SeedMarket readMarket(SeedFields fields);

// Reads the "portalServices" section (SeedPortalServices.cpp); the vault's chain must be seeded.
SeedPortalServices readPortalServices(SeedFields fields, const std::vector<SeedChain>& chains);

} // namespace kovra::standin
