#pragma once
// What the transaction history's file holds, in brief: where each record's line is, and the few
// fields readers choose records by (the sender, the chain, the time, whether it is pending), so
// that a reader decodes only the records it shows. RecordLog keeps it beside its file, sealed with
// the same cipher, and checks it against the file before use (the file's identity, the bytes it
// ends at, a checksum of its own): one that does not match is rebuilt from the file, never taken
// for an empty history.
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
    struct Entry {
        uint64_t offset = 0;  // of the record's line in the file
        uint32_t length = 0;  // of the line without its newline
        uint32_t owner = 0;   // the "from" text in lower case, by its place in owner(), when hasOwner
        double time = 0;      // "timestamp" when a number (NaN counts as 0), else 0
        double chain = 0;     // "chainId" as number() reads it, when hasChain
        bool hasChain = false;
        bool hasOwner = false;
        bool pending = false; // "txStatus" is "pending"
    };

    // A stored loose number such as a chain id: a number (not a Boolean) as it is; a text that is
    // empty or only spaces and tabs as 0; any other text read whole as Units::toDouble reads it;
    // none for an unreadable text and for anything else.
    static std::optional<double> number(const Json* value);
    // The record's "timestamp" when a number (NaN counts as 0), else 0: what it is sorted by.
    static double time(const Json& record);

    // Adds the record whose line starts at `offset`.
    void add(uint64_t offset, uint32_t length, const Json& record);

    // Every record of the file, oldest first, as its lines are.
    const std::vector<Entry>& entries() const noexcept { return entries_; }
    // The places of the pending ones, oldest first: found without going through every record.
    const std::vector<std::size_t>& pendingPlaces() const noexcept { return pending_; }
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

    Bytes serialise() const;
    // None for anything that is not a whole index (a damaged or foreign file).
    static std::optional<HistoryIndex> parse(BytesView bytes);

private:
    std::vector<std::string> owners_;
    std::unordered_map<std::string, uint32_t> ownerIds_;
    std::vector<Entry> entries_;
    std::vector<std::size_t> pending_;
};

} // namespace kovra
