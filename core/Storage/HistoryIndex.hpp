#pragma once
// What the transaction history's file holds, in brief: where each record's line is, and the few
// fields readers choose records by (the sender, the chain, the time, whether it is pending, whether
// it is a swap, the keys of its id and hash), so that a reader decodes only the records it shows. RecordLog keeps it beside its
// file, sealed with the same cipher, and checks it against the file before use (the file's
// identity, the bytes it ends at, a checksum of its own): one that does not match is rebuilt from
// the file, never taken for an empty history.
//
// A record is changed by appending a revision line after it instead of writing the file again:
// {"revises": id, "set": {fields}} sets those fields (never "id") over the record's, and
// {"revises": id, "removed": true} takes it out of the history. A revision applies to the latest
// record before it whose "id" is that text; one that finds none changes nothing. The index folds
// revisions into the fields it keeps and lists each record's revisions, so that a reader decodes
// them with the record; fold() does the same for a whole list.
#include <cstddef>
#include <cstdint>
#include <optional>
#include <string>
#include <string_view>
#include <unordered_map>
#include <vector>

#include "Base/Bytes.hpp"
#include "Encoding/Json.hpp"

namespace kovra {

class HistoryIndex {
public:
    static constexpr uint64_t noTarget = ~uint64_t{0};
    struct Entry {
        uint64_t offset = 0;  // of the record's line in the file
        uint32_t length = 0;  // of the line without its newline
        uint32_t owner = 0;   // the "from" text in lower case, by its place in owner(), when hasOwner
        double time = 0;      // "timestamp" when a number (NaN counts as 0), else 0
        double chain = 0;     // "chainId" as number() reads it, when hasChain
        uint64_t idKey = 0;   // idKey() of the "id" text (a revision's: of the id it revises), when hasId
        uint64_t hashKey = 0; // idKey() of the "hash" text, when hasHash
        uint64_t target = 0;  // a revision's record, by its place in entries(); noTarget when it found none
        bool hasChain = false;
        bool hasOwner = false;
        bool hasId = false;
        bool hasHash = false;
        bool pending = false;  // "txStatus" is "pending"
        bool swap = false;     // "type" is "swap"
        bool revision = false; // a revision line, not a record
        bool removed = false;  // a record a later revision took out, or a revision that found no record

        // A record that readers see.
        bool shown() const noexcept { return !revision && !removed; }
    };

    // The id a revision line revises; none for a record's line.
    static const std::string* revisedId(const Json& line);
    // The revision lines that set `fields` over the record of that id, or remove it.
    static Json revision(std::string_view id, const Json& fields);
    static Json removal(std::string_view id);
    // Applies a revision to its record; false when it removes it.
    static bool revise(Json& record, const Json& revision);
    // The records of a file's lines (newest first, as RecordLog::read gives them) with their
    // revisions folded in, newest first, each with its line's place in the file (oldest first).
    struct Folded {
        std::size_t place = 0;
        Json record;
    };
    static std::vector<Folded> fold(JsonArray newestFirst);
    // The key an "id" or "hash" text is found by. Equal keys do not prove equal ids: a reader compares the
    // texts of what it decodes.
    static uint64_t idKey(std::string_view id);

    // A stored loose number such as a chain id: a number (not a Boolean) as it is; a text that is
    // empty or only spaces and tabs as 0; any other text read whole as Units::toDouble reads it;
    // none for an unreadable text and for anything else.
    static std::optional<double> number(const Json* value);
    // The record's "timestamp" when a number (NaN counts as 0), else 0: what it is sorted by.
    static double time(const Json& record);

    // Adds the line (a record or a revision) that starts at `offset`.
    void add(uint64_t offset, uint32_t length, const Json& record);

    // Every line of the file, records and revisions, oldest first.
    const std::vector<Entry>& entries() const noexcept { return entries_; }
    // The places of the pending records and of the swaps that readers see, oldest first: found
    // without going through every record.
    const std::vector<std::size_t>& pendingPlaces() const noexcept { return pending_; }
    const std::vector<std::size_t>& swapPlaces() const noexcept { return swaps_; }
    // The places of the revisions of the record at `place`, oldest first.
    const std::vector<std::size_t>& revisionsOf(std::size_t place) const;
    // Whether the record at `place` has an id and is the latest of that id's key: a revision of
    // that id then applies to it.
    bool latestOfId(std::size_t place) const;
    const std::string& owner(const Entry& entry) const { return owners_[entry.owner]; }
    // The place of a sender (already in lower case), none when no record names it.
    std::optional<uint32_t> ownerId(std::string_view lowered) const;

    // The file it describes: its identity, how many of its bytes it covers (through the newline of
    // the last line it knows), and the last of those bytes (at most `tailSize`).
    static constexpr std::size_t tailSize = 64;
    uint64_t device = 0;
    uint64_t inode = 0;
    uint64_t covered = 0;
    std::string tail;

    // Notes that the bytes up to `end` are covered, `line` (with its newline) the last of them.
    void cover(uint64_t end, std::string_view line);

    // What the index file holds: the fields above, the senders and the entries, without the maps
    // that serve readers, so that a copy is quick to take while the index is locked and is
    // serialised after, while the index goes on taking lines.
    struct Image {
        uint64_t device = 0;
        uint64_t inode = 0;
        uint64_t covered = 0;
        std::string tail;
        std::vector<std::string> owners;
        std::vector<Entry> entries;

        Bytes serialise() const;
    };
    // Copies the index's image into `image`, reusing the room it already has.
    void copyTo(Image& image) const;
    // None for anything that is not a whole serialised image (a damaged or foreign file).
    static std::optional<HistoryIndex> parse(BytesView bytes);

private:
    std::vector<std::string> owners_;
    std::unordered_map<std::string, uint32_t> ownerIds_;
    std::vector<Entry> entries_;
    // Takes the fields readers choose by from a record (`whole`), or those a revision sets.
    void describe(Entry& entry, const Json& fields, bool whole);
    // Adds or removes `place` in a list of places kept in order.
    static void mark(std::vector<std::size_t>& places, std::size_t place, bool in);
    // Applies a revision's fields (or its removal) to the entry of its record.
    void applyRevision(std::size_t target, const Json& line);

    std::vector<std::size_t> pending_;
    std::vector<std::size_t> swaps_;
    std::unordered_map<uint64_t, std::size_t> latest_;                   // id key: its latest record
    std::unordered_map<std::size_t, std::vector<std::size_t>> revisions_; // record: its revisions
};

} // namespace kovra
