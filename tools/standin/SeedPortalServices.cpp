// The seed's "portalServices" section, read as strictly as the rest of the seed: every member
// checked for its type and range, unknown members refused, each error naming its field.
#include <algorithm>
#include <set>

#include "Artwork.hpp"
#include "Crypto/Hashes.hpp"
#include "Encoding/Base58.hpp"
#include "Encoding/Hex.hpp"
#include "Encoding/TextCase.hpp"
#include "Keys/Accounts.hpp"
#include "Seed.hpp"
#include "Vantri/SupportFormat.hpp"

namespace kovra::standin {
namespace {

// 9007199254740991, the top of the range in which a double holds every whole number exactly. Ids
// up to this bound survive JSON readers that store numbers as doubles.
constexpr uint64_t largestId = (uint64_t(1) << 53) - 1;

// Builds the path of a list element for error messages: "tickets" and 2 give "tickets[2]". Indexes
// count from 0.
std::string indexed(const std::string& path, std::size_t index)
{
    return path + "[" + std::to_string(index) + "]";
}

// Returns the address as the seed spells it. Callers choose the case: wallet() lowers it for
// matching, readVault turns it into checksum form.
std::string evmAddress(SeedFields& fields, std::string_view key)
{
    const Json& value = fields.required(key);
    const std::string* text = value.string();
    if (!text || text->size() != 42 || text->substr(0, 2) != "0x" || !Accounts::isEVMAddress(*text))
        SeedFields::fail(fields.field(key), "expected an EVM address (0x and 40 hex digits)");
    return *text;
}

// Lower case gives one spelling per address, which the duplicate checks for pools and cached scans
// depend on.
std::string wallet(SeedFields& fields, std::string_view key)
{
    return TextCase::lower(evmAddress(fields, key));
}

// "2026-11-20T10:02:00Z": the form every time of the portal takes.
std::string isoTime(SeedFields& fields, std::string_view key)
{
    const std::string text = fields.text(key);
    static constexpr std::string_view shape = "dddd-dd-ddTdd:dd:ddZ";
    // The length is compared first, so text[i] stays in range for the whole loop. In the shape a
    // 'd' stands for any digit, and other characters must match exactly, which gives times one
    // fixed width of 20 characters.
    bool fits = text.size() == shape.size();
    for (std::size_t i = 0; fits && i < shape.size(); ++i)
        fits = shape[i] == 'd' ? (text[i] >= '0' && text[i] <= '9') : text[i] == shape[i];
    if (!fits) SeedFields::fail(fields.field(key), "expected a UTC time such as 2026-11-20T10:02:00Z");
    return text;
}

// Returns the text if it is in the list and otherwise fails with the choices quoted, such as
// "open", "answered", "closed". There is no return after fail(), so the function depends on fail()
// not coming back.
std::string oneOf(SeedFields& fields, std::string_view key, std::initializer_list<std::string_view> values)
{
    const std::string text = fields.text(key);
    if (std::find(values.begin(), values.end(), text) != values.end()) return text;
    std::string list;
    for (std::string_view value : values) list += (list.empty() ? "\"" : ", \"") + std::string(value) + "\"";
    SeedFields::fail(fields.field(key), "expected one of " + list);
}

bool flag(SeedFields& fields, std::string_view key, bool fallback)
{
    // The fallback covers an absent member only. A member that is there with another type is an
    // error and does not fall back.
    const Json* value = fields.optional(key);
    if (!value) return fallback;
    if (!value->isBool()) SeedFields::fail(fields.field(key), "expected true or false");
    return *value->boolean();
}

// A text that can stand in a URL path as it is.
std::string identifier(SeedFields& fields, std::string_view key)
{
    const std::string text = fields.text(key);
    // The ranges are spelled out so that the test does not depend on the locale, as isalnum would.
    // Characters such as "/" or "%" are refused because they carry meaning in a URL.
    if (!std::all_of(text.begin(), text.end(), [](char c) {
            return (c >= 'a' && c <= 'z') || (c >= 'A' && c <= 'Z') || (c >= '0' && c <= '9') || c == '-' || c == '_' ||
                   c == '.';
        }))
        SeedFields::fail(fields.field(key), "expected letters, digits, \"-\", \"_\" and \".\" only");
    return text;
}

double nonNegative(SeedFields& fields, std::string_view key)
{
    const double value = fields.number(key);
    // Zero passes. Figures that may be negative, such as "apr", are read with number() directly.
    if (value < 0) SeedFields::fail(fields.field(key), "expected a number of at least 0");
    return value;
}

// Returns a reference into the seed and not a copy, so it must not outlive the seed document.
// Callers that keep the value copy it.
const Json& object(SeedFields& fields, std::string_view key)
{
    const Json& value = fields.required(key);
    if (!value.isObject()) SeedFields::fail(fields.field(key), "expected an object");
    return value;
}

// Runs `read` on every element of the array member, each with its indexed path.
template <typename Read>
void each(SeedFields& parent, std::string_view key, Read read)
{
    // Each element gets its own SeedFields, and done() runs after the callback, so a callback has
    // to ask for every member it wants to allow. Nested calls extend the path, giving forms like
    // tickets[0].messages[1].
    const JsonArray& items = parent.array(key);
    for (std::size_t i = 0; i < items.size(); ++i) {
        SeedFields fields(items[i], indexed(parent.field(key), i));
        read(fields);
        fields.done();
    }
}

// A seeded message's files, {"filename"} each: PNG and JPEG names get a drawn picture, PDF names a
// one-page document; they are stored as the ticket's wallet uploaded them.
JsonArray readAttachments(SeedFields& message, const std::string& owner, const std::string& prefix, SeedPortalServices& out)
{
    JsonArray records;
    // The member may be missing, which gives an empty list and stores no files.
    if (!message.optional("attachments")) return records;
    each(message, "attachments", [&](SeedFields& file) {
        const std::string name = file.text("filename");
        // The type follows from the file name alone, and the content is then generated to match
        // it, so the seed carries no file data.
        const std::string type = SupportFormat::mimeType(name);
        std::string bytes;
        if (type == "image/png") bytes = Artwork::screenshotPNG(name, 640, 400);
        else if (type == "application/pdf") bytes = Artwork::documentPDF(name);
        else SeedFields::fail(file.field("filename"), "expected a .png or .pdf name");
        // The prefix holds the ticket id and message number, so the first file of message 2 in
        // ticket 7 becomes att_seed_7_2_1. Ticket ids are unique, which keeps these ids unique
        // across the seed.
        const std::string id = prefix + std::to_string(records.size() + 1);
        Json record = Json::emptyObject();
        record.set("id", id);
        record.set("filename", name);
        record.set("mime_type", type);
        record.set("size", static_cast<uint64_t>(bytes.size()));
        // The key is the first 16 bytes of the SHA-256 of the id, written as 32 hex digits. It
        // depends on nothing else, so the same seed yields the same keys on every run.
        record.set("key", hex(BytesView(Hashes::sha256(asBytes(id))).first(16)));
        // The copy is taken before the wallet is added, so the owner is in the stored record but
        // not in the one shown inside the message.
        Json stored = record;
        stored.set("wallet_address", TextCase::lower(owner));
        out.supportAttachments.set(id, std::move(stored));
        // The bytes are moved away here, so their size had to be recorded earlier.
        out.supportFiles[id] = SeedFile{TextCase::lower(owner), type, std::move(bytes)};
        records.push_back(std::move(record));
    });
    return records;
}

// Returns the tickets, but writes the attachment records and file contents straight into out,
// under the ids that the messages refer to.
JsonArray readTickets(SeedFields& support, SeedPortalServices& out)
{
    JsonArray tickets;
    std::set<uint64_t> ids;
    each(support, "tickets", [&](SeedFields& ticket) {
        Json record = Json::emptyObject();
        const uint64_t id = ticket.whole("id", 1, largestId);
        // insert() reports false for an id already in the set, which catches a repeat in the same
        // step that records it.
        if (!ids.insert(id).second) SeedFields::fail(ticket.field("id"), "the ticket id is seeded twice");
        record.set("id", id);
        const std::string owner = wallet(ticket, "wallet_address");
        record.set("wallet_address", owner);
        record.set("subject", ticket.text("subject"));
        const std::string status = oneOf(ticket, "status", {"open", "answered", "closed"});
        record.set("created_at", isoTime(ticket, "created_at"));
        JsonArray messages;
        each(ticket, "messages", [&](SeedFields& message) {
            Json entry = Json::emptyObject();
            // Messages are numbered from 1 within their ticket. The size is read before this entry
            // is appended, so the first message gets 0 + 1.
            entry.set("id", static_cast<uint64_t>(messages.size() + 1));
            const std::string author = oneOf(message, "author", {"user", "support"});
            entry.set("author", author);
            entry.set("body", message.text("body"));
            entry.set("attachments", Json(readAttachments(message, owner,
                                                          "att_seed_" + std::to_string(id) + "_" + std::to_string(messages.size() + 1) + "_",
                                                          out)));
            entry.set("created_at", isoTime(message, "created_at"));
            // What the wallet wrote it has read; the operator's replies are unread unless seeded so.
            entry.set("read", flag(message, "read", author == "user"));
            messages.push_back(std::move(entry));
        });
        // The empty test must come first, because front() on an empty vector is undefined. The
        // lines below use front() and back() and rely on this check as well.
        if (messages.empty() || *messages.front().find("author") != Json("user"))
            SeedFields::fail(ticket.field("messages"), "a ticket starts with the wallet's own message");
        // Description and update time are derived and not seeded: the first message's body and the
        // last message's time. Messages must therefore be listed from oldest to newest.
        record.set("description", *messages.front().find("body"));
        record.set("status", status);
        record.set("updated_at", *messages.back().find("created_at"));
        // Both start as null and stay so for an unrated ticket, so the record still has the two
        // members.
        Json rating, note;
        // The note is asked for only when a rating is present. A note without a rating is thus
        // left unread, and done() refuses it.
        if (ticket.optional("rating")) {
            if (status != "closed") SeedFields::fail(ticket.field("rating"), "only a closed ticket is rated");
            rating = Json(ticket.whole("rating", 1, 5));
            if (ticket.optional("rating_note")) note = Json(ticket.text("rating_note"));
        }
        record.set("rating", rating);
        record.set("rating_note", note);
        // A closed ticket was closed at its last message, by the wallet unless seeded otherwise.
        record.set("closed_at", status == "closed" ? *messages.back().find("created_at") : Json());
        // "closed_by" is looked at for a closed ticket only, so on an open or answered one it
        // counts as an unknown member.
        record.set("closed_by", status == "closed" ? Json(ticket.optional("closed_by") ? oneOf(ticket, "closed_by", {"user", "support"}) : "user") : Json());
        // A rating takes the time of the last message: if that is 11:00, then updated_at,
        // closed_at and rated_at are all 11:00.
        record.set("rated_at", rating.isNull() ? Json() : *messages.back().find("created_at"));
        // The messages are moved into the record last, since the lines above still read from the
        // vector.
        record.set("messages", Json(std::move(messages)));
        tickets.push_back(std::move(record));
    });
    return tickets;
}

JsonArray readAnnouncements(SeedFields& fields)
{
    JsonArray out;
    std::set<std::string> ids;
    each(fields, "announcements", [&](SeedFields& announcement) {
        // Optional members that are absent are left out of the record and are not set to null.
        Json record = Json::emptyObject();
        // Without an id or a date the portal still lists an announcement; it cannot be marked read.
        if (announcement.optional("id")) {
            const std::string id = identifier(announcement, "id");
            // Only announcements that have an id take part in this check, so several without one
            // can stand side by side.
            if (!ids.insert(id).second) SeedFields::fail(announcement.field("id"), "the announcement id is seeded twice");
            record.set("id", id);
        }
        record.set("title", announcement.text("title"));
        record.set("body", announcement.text("body"));
        record.set("level", oneOf(announcement, "level", {"info", "warning", "maintenance"}));
        if (announcement.optional("published_at")) record.set("published_at", isoTime(announcement, "published_at"));
        if (auto image = announcement.optionalText("image_path")) record.set("image_path", *image);
        // Read by every wallet from the start, at this time.
        if (announcement.optional("read_at")) record.set("read_at", isoTime(announcement, "read_at"));
        out.push_back(std::move(record));
    });
    return out;
}

// The options of a choice question: at least two distinct, non-empty texts.
Json readOptions(SeedFields& question)
{
    JsonArray options;
    const JsonArray& listed = question.array("options");
    for (std::size_t i = 0; i < listed.size(); ++i) {
        const Json& option = listed[i];
        if (!option.string() || option.string()->empty())
            SeedFields::fail(indexed(question.field("options"), i), "expected a non-empty string");
        // Searches the options accepted so far. A linear search keeps the seeded order and is
        // cheap for a short list.
        if (std::find(options.begin(), options.end(), option) != options.end())
            SeedFields::fail(indexed(question.field("options"), i), "the option is listed twice");
        options.push_back(option);
    }
    if (options.size() < 2) SeedFields::fail(question.field("options"), "a choice needs at least two options");
    return Json(std::move(options));
}

// A wallet's earlier answers: responses under the version ids of the cycle's questions, notes
// under its category ids.
Json readSubmission(SeedFields& submission, const std::set<std::string>& versions, const std::set<std::string>& categories)
{
    Json record = Json::emptyObject();
    // The keys are question version ids in text form, which is why the caller collects them as
    // strings. A response must be an object, but its members are not checked against the
    // question's type.
    const Json& responses = object(submission, "responses_by_version");
    for (const auto& [version, response] : *responses.object()) {
        const std::string path = submission.field("responses_by_version") + "." + version;
        if (!versions.count(version)) SeedFields::fail(path, "no question of the cycle has this version id");
        if (!response.isObject()) SeedFields::fail(path, "expected an object");
    }
    record.set("responses_by_version", responses);
    // Stays an empty object when the seed gives no notes, so the record has the member either way.
    Json notes = Json::emptyObject();
    if (submission.optional("category_notes")) {
        for (const auto& [category, note] : *object(submission, "category_notes").object()) {
            const std::string path = submission.field("category_notes") + "." + category;
            if (!categories.count(category)) SeedFields::fail(path, "no category of the cycle has this id");
            if (!note.string()) SeedFields::fail(path, "expected a string");
            notes.set(category, note);
        }
    }
    record.set("category_notes", notes);
    return record;
}

Json readFeedback(SeedFields fields)
{
    Json cycle = Json::emptyObject();
    cycle.set("cycle_id", fields.whole("cycle_id", 1, largestId));
    cycle.set("title", fields.text("title"));
    const std::string starts = isoTime(fields, "starts_at");
    const std::string ends = isoTime(fields, "ends_at");
    // Comparing the texts compares the times, because isoTime guarantees fixed-width fields
    // running from year to second. Equal times are refused too.
    if (ends <= starts) SeedFields::fail(fields.field("ends_at"), "the cycle must end after it starts");
    cycle.set("starts_at", starts);
    cycle.set("ends_at", ends);
    JsonArray categories;
    // Declared outside the category loop so that both kinds of id are unique across the whole
    // cycle. Submissions name a version id without its category, so a repeat in another category
    // would be ambiguous.
    std::set<std::string> categoryIds, versions;
    each(fields, "categories", [&](SeedFields& category) {
        Json record = Json::emptyObject();
        const std::string id = identifier(category, "category_id");
        if (!categoryIds.insert(id).second) SeedFields::fail(category.field("category_id"), "the category id is seeded twice");
        record.set("category_id", id);
        record.set("title", category.text("title"));
        if (auto description = category.optionalText("description")) record.set("description", *description);
        JsonArray questions;
        each(category, "questions", [&](SeedFields& question) {
            Json entry = Json::emptyObject();
            const uint64_t version = question.whole("version_id", 1, largestId);
            // Kept as text to match the object keys in a submission: version 12 is looked up there
            // as "12".
            if (!versions.insert(std::to_string(version)).second)
                SeedFields::fail(question.field("version_id"), "the version id is seeded twice");
            entry.set("version_id", version);
            const std::string type =
                oneOf(question, "question_type", {"scale_1_5", "nps_0_10", "single_select", "multi_select", "free_text"});
            entry.set("question_type", type);
            entry.set("text", question.text("text"));
            entry.set("is_required", flag(question, "is_required", false));
            // Options are read for the two select types only. Given on another type of question
            // they stay unread and are refused by done().
            if (type == "single_select" || type == "multi_select") entry.set("options", readOptions(question));
            questions.push_back(std::move(entry));
        });
        if (questions.empty()) SeedFields::fail(category.field("questions"), "a category needs at least one question");
        record.set("questions", Json(std::move(questions)));
        categories.push_back(std::move(record));
    });
    if (categories.empty()) SeedFields::fail(fields.field("categories"), "a cycle needs at least one category");
    cycle.set("categories", Json(std::move(categories)));
    // Submissions have to be read after the categories, because they are checked against the two
    // id sets filled above.
    Json submissions = Json::emptyObject();
    if (fields.optional("submissions")) {
        SeedFields listed = fields.object("submissions");
        // Two views of the same object are used: the loop walks its members, while listed builds
        // the paths and keeps track of which names were asked for.
        for (const auto& [address, submission] : *object(fields, "submissions").object()) {
            const std::string path = listed.field(address);
            if (address.size() != 42 || address.substr(0, 2) != "0x" || !Accounts::isEVMAddress(address))
                SeedFields::fail(path, "expected an EVM address (0x and 40 hex digits)");
            // The name was already found by the loop; asking for it marks it as read, so that
            // listed.done() accepts it.
            listed.required(address);
            SeedFields answers(submission, path);
            // Answers are filed under the lowered address, so a lookup must use lower case as
            // well.
            submissions.set(TextCase::lower(address), readSubmission(answers, versions, categoryIds));
            answers.done();
        }
        listed.done();
    }
    cycle.set("submissions", submissions);
    fields.done();
    return cycle;
}

// The order of the parts matters: transactions are checked against the vault ids read first, and
// the protocol's activity against the pools read before it.
void readExplorer(SeedFields fields, SeedPortalServices& out)
{
    std::set<std::string> vaults;
    each(fields, "vaults", [&](SeedFields& vault) {
        Json record = Json::emptyObject();
        const std::string id = identifier(vault, "id");
        if (!vaults.insert(id).second) SeedFields::fail(vault.field("id"), "the vault id is seeded twice");
        record.set("id", id);
        record.set("name", vault.text("name"));
        record.set("strategy_name", vault.text("strategy_name"));
        record.set("chain", vault.text("chain"));
        record.set("chain_id", vault.whole("chain_id", 1, largestId));
        record.set("tvl_usd", nonNegative(vault, "tvl_usd"));
        record.set("apr", vault.number("apr"));
        const double nav = vault.number("nav");
        // Written as a negated comparison so that a NaN would fail as well, which "nav <= 0" would
        // let through.
        if (!(nav > 0)) SeedFields::fail(vault.field("nav"), "expected a number above 0");
        record.set("nav", nav);
        record.set("inception_at", isoTime(vault, "inception_at"));
        out.explorerVaults.push_back(std::move(record));
    });
    std::set<std::string> hashes;
    each(fields, "transactions", [&](SeedFields& transaction) {
        Json record = Json::emptyObject();
        // Lowered before the checks, so the digit test needs just a to f and two spellings of one
        // hash count as the same transaction.
        const std::string hash = TextCase::lower(transaction.text("hash"));
        // "0x" and 64 digits make 66 characters. The search starts at index 2, since the x of the
        // prefix is no hex digit.
        if (hash.size() != 66 || hash.substr(0, 2) != "0x" ||
            hash.find_first_not_of("0123456789abcdef", 2) != std::string::npos)
            SeedFields::fail(transaction.field("hash"), "expected 0x and 64 hex digits");
        if (!hashes.insert(hash).second) SeedFields::fail(transaction.field("hash"), "the transaction is seeded twice");
        record.set("hash", hash);
        record.set("type", oneOf(transaction, "type", {"deposit", "withdrawal", "rebalance", "fee_collect"}));
        record.set("wallet_address", wallet(transaction, "wallet_address"));
        const std::string vault = transaction.text("vault_id");
        // Vault ids are compared exactly, including case, with those collected from the vault list
        // above.
        if (!vaults.count(vault)) SeedFields::fail(transaction.field("vault_id"), "no seeded vault has this id");
        record.set("vault_id", vault);
        record.set("strategy_name", transaction.text("strategy_name"));
        record.set("chain", transaction.text("chain"));
        record.set("amount_usd", nonNegative(transaction, "amount_usd"));
        record.set("created_at", isoTime(transaction, "created_at"));
        // A transaction without a status counts as confirmed. The explicit std::string gives both
        // branches of the conditional the same type.
        record.set("status", transaction.optional("status") ? oneOf(transaction, "status", {"confirmed", "processing", "failed"})
                                                            : std::string("confirmed"));
        // These three are copied when given and otherwise left out of the record.
        for (const char* key : {"pair", "dex", "block_explorer_url"})
            if (auto value = transaction.optionalText(key)) record.set(key, *value);
        out.explorerTransactions.push_back(std::move(record));
    });
    std::set<std::string> pools;
    each(fields, "pools", [&](SeedFields& pool) {
        Json record = Json::emptyObject();
        const std::string address = wallet(pool, "pool_address");
        // The address identifies a pool, and as wallet() has lowered it, another spelling of it is
        // caught too.
        if (!pools.insert(address).second) SeedFields::fail(pool.field("pool_address"), "the pool is seeded twice");
        record.set("pool_address", address);
        record.set("pair", pool.text("pair"));
        record.set("dex", pool.text("dex"));
        record.set("network", pool.text("network"));
        record.set("category", oneOf(pool, "category", {"stable", "volatile"}));
        record.set("fee_tier", nonNegative(pool, "fee_tier"));
        record.set("tvl_usd", nonNegative(pool, "tvl_usd"));
        record.set("apr", pool.number("apr"));
        record.set("volume_24h_usd", nonNegative(pool, "volume_24h_usd"));
        out.explorerPools.push_back(std::move(record));
    });
    // Without this member the activity keeps its defaults. The upper bound of 10080 minutes for
    // the interval is one week, 7 * 24 * 60.
    if (fields.optional("protocol_activity")) {
        SeedFields activity = fields.object("protocol_activity");
        out.explorerActivity.count = activity.whole("count", 0, 1000);
        out.explorerActivity.latestAt = isoTime(activity, "latest_at");
        out.explorerActivity.everyMinutes = activity.whole("every_minutes", 1, 10080);
        activity.done();
        // A count of 0 needs no pool, so the section can be present in a seed without pools.
        if (out.explorerActivity.count > 0 && out.explorerPools.empty())
            SeedFields::fail(fields.field("protocol_activity"), "the protocol's activity needs a seeded pool");
    }
    fields.done();
}

void readScans(SeedFields fields, SeedPortalServices& out)
{
    // At least one step is required. The range of 1 to 20 makes the cast to a signed number
    // lossless.
    out.scanSteps = static_cast<int64_t>(fields.whole("steps", 1, 20));
    out.scanResult = object(fields, "result");
    each(fields, "cache", [&](SeedFields& entry) {
        const std::string type = oneOf(entry, "wallet_type", {"evm", "solana"});
        std::string address;
        // The two kinds of address are treated differently: hex digits mean the same in either
        // case, so EVM addresses are lowered, but Base58 is case-sensitive and a Solana address
        // must keep its spelling.
        if (type == "evm") {
            address = wallet(entry, "wallet_address");
        } else {
            address = entry.text("wallet_address");
            auto bytes = Base58::decode(address);
            // A Solana address is a 32-byte key. Decoding checks the alphabet and the size test
            // checks the length, because the number of Base58 characters varies.
            if (!bytes || bytes->size() != 32)
                SeedFields::fail(entry.field("wallet_address"), "expected a Solana address (Base58 of 32 bytes)");
        }
        Json record = Json::emptyObject();
        record.set("wallet_type", type);
        record.set("scan_results", object(entry, "scan_results"));
        record.set("scanned_at", isoTime(entry, "scanned_at"));
        // emplace() leaves an existing entry untouched and returns false, so a repeated address is
        // reported and does not replace the earlier scan.
        if (!out.scanCache.emplace(address, std::move(record)).second)
            SeedFields::fail(entry.field("wallet_address"), "the wallet's scan is seeded twice");
    });
    fields.done();
}

// Needs the seeded chains as an argument, because a vault on a chain the seed does not know is
// refused.
SeedVault readVault(SeedFields fields, const std::vector<SeedChain>& chains)
{
    SeedVault vault;
    vault.chainId = fields.whole("chainId", 1, largestId);
    if (std::none_of(chains.begin(), chains.end(), [&](const SeedChain& chain) { return chain.chainId == vault.chainId; }))
        SeedFields::fail(fields.field("chainId"), "the vault's chain is not seeded");
    vault.address = Accounts::checksum(evmAddress(fields, "address"));
    vault.refundFee = fields.text("refundFee");
    // One unit is 10^18 wei, hence 18 fraction digits: "0.001" is 10^15 wei. The null test has to
    // precede isZero(), and a fee written as "0.0" is refused.
    auto wei = UIntBytes::decimalAmount(vault.refundFee, 18);
    if (!wei || wei->isZero())
        SeedFields::fail(fields.field("refundFee"), "expected a decimal amount above 0 with at most 18 fraction digits");
    // The fee is kept both as the seed's text and as the parsed amount, which must stay in step if
    // either is changed.
    vault.refundFeeWei = *wei;
    fields.done();
    return vault;
}

} // namespace

// Announcements are read from the top level, while the other parts sit in objects of their own
// with their own done() calls. Feedback is the one part that may be absent. The chains must have
// been read before this call, as the vault is checked against them.
SeedPortalServices readPortalServices(SeedFields fields, const std::vector<SeedChain>& chains)
{
    SeedPortalServices out;
    SeedFields support = fields.object("support");
    // readTickets fills the attachment maps of out while its returned list becomes out.tickets, so
    // out has to exist before the call.
    out.tickets = readTickets(support, out);
    support.done();
    out.announcements = readAnnouncements(fields);
    if (fields.optional("feedback")) out.feedback = readFeedback(fields.object("feedback"));
    readExplorer(fields.object("explorer"), out);
    readScans(fields.object("scans"), out);
    out.vault = readVault(fields.object("vault"), chains);
    fields.done();
    return out;
}

} // namespace kovra::standin
