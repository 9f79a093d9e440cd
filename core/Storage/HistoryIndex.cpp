/*
 * Indexes a file of JSON lines, so that owner, time, chain, status and type can be looked up
 * without parsing every line again. A line is either a record or a revision, which changes or
 * removes the latest earlier record of the same id. add() takes the lines in file order, and a
 * line's place in entries_ is its identity in the other tables. A revision updates the entry of
 * its target, so entries show the current state. copyTo() and serialise() store the entries and
 * owners, and parse() rebuilds the lookup tables from them or refuses the bytes. fold() applies
 * the same revision rules to whole records.
 */
#include "Storage/HistoryIndex.hpp"

#include <algorithm>
#include <bit>
#include <cmath>
#include <cstring>

#include "Encoding/TextCase.hpp"
#include "Encoding/Units.hpp"

namespace kovra {
namespace {

constexpr std::string_view magic = "KHIX2";
// The bytes serialise() writes for one entry, 57 in all. parse() divides by it to bound the entry
// count, so a field added to the format has to be added here too.
constexpr std::size_t entrySize = 8 + 4 + 4 + 8 + 8 + 8 + 8 + 8 + 1;

// These bits are part of the stored format, so their values must stay as they are. All eight bits
// of the flag byte are taken.
enum Flag : uint8_t {
    hasChainFlag = 1,
    pendingFlag = 2,
    hasOwnerFlag = 4,
    hasIdFlag = 8,
    swapFlag = 16,
    revisionFlag = 32,
    removedFlag = 64,
    hasHashFlag = 128,
};
// Far longer than any address: what a damaged index may claim is bounded.
constexpr std::size_t longestOwner = std::size_t{1} << 20;

const std::string* textAt(const Json& record, std::string_view name)
{
    const Json* value = record.find(name);
    return value ? value->string() : nullptr;
}

// FNV-1a: the cipher has no integrity check of its own, and a damaged index must not pass.
uint64_t checksum(BytesView bytes)
{
    uint64_t hash = 0xcbf29ce484222325ULL;
    for (uint8_t byte : bytes) hash = (hash ^ byte) * 0x100000001b3ULL;
    return hash;
}

// Only the Boolean true removes: a text "true", a number or false leaves the line without effect
// as a removal.
bool removes(const Json& line)
{
    const Json* removed = line.find("removed");
    return removed && removed->boolean() == std::optional<bool>(true);
}

class Writer {
public:
    explicit Writer(std::size_t reserve) { out_.reserve(reserve); }
    void u8(uint8_t value) { out_.push_back(value); }
    void u32(uint32_t value) { little(value, 4); }
    void u64(uint64_t value) { little(value, 8); }
    void f64(double value) { u64(std::bit_cast<uint64_t>(value)); }
    void text(std::string_view value)
    {
        u32(static_cast<uint32_t>(value.size()));
        out_.insert(out_.end(), value.begin(), value.end());
    }
    Bytes take() { return std::move(out_); }

private:
    // Least significant byte first, whatever the machine's own order: 0x01020304 in four bytes
    // becomes 04 03 02 01.
    void little(uint64_t value, int bytes)
    {
        for (int i = 0; i < bytes; ++i) out_.push_back(static_cast<uint8_t>(value >> (8 * i)));
    }
    Bytes out_;
};

// The first read that fails clears ok_ for good, and later reads give 0 or an empty text. A caller
// can therefore read several fields in a row and check ok() once, before relying on them.
class Reader {
public:
    explicit Reader(BytesView bytes) : bytes_(bytes) {}
    bool ok() const { return ok_; }
    std::size_t left() const { return bytes_.size() - at_; }
    uint8_t u8() { return static_cast<uint8_t>(little(1)); }
    uint32_t u32() { return static_cast<uint32_t>(little(4)); }
    uint64_t u64() { return little(8); }
    double f64() { return std::bit_cast<double>(u64()); }
    std::string text(std::size_t longest)
    {
        const uint32_t size = u32();
        // The claimed size is checked before the text is built, so a wrong length cannot cause a
        // huge allocation or a read past the end.
        if (!ok_ || size > longest || size > left()) {
            ok_ = false;
            return {};
        }
        std::string out(reinterpret_cast<const char*>(bytes_.data() + at_), size);
        at_ += size;
        return out;
    }

private:
    uint64_t little(std::size_t bytes)
    {
        if (!ok_ || left() < bytes) {
            ok_ = false;
            return 0;
        }
        uint64_t value = 0;
        for (std::size_t i = 0; i < bytes; ++i) value |= uint64_t{bytes_[at_ + i]} << (8 * i);
        at_ += bytes;
        return value;
    }
    BytesView bytes_;
    std::size_t at_ = 0;
    bool ok_ = true;
};

} // namespace

// Takes a number, or a text that holds one. A blank or empty text counts as 0, while an absent
// member or another type gives none.
std::optional<double> HistoryIndex::number(const Json* value)
{
    if (!value) return std::nullopt;
    if (auto n = value->number()) return *n;
    const std::string* text = value->string();
    if (!text) return std::nullopt;
    if (text->find_first_not_of(" \t") == std::string::npos) return 0.0;
    return Units::readDouble(*text);
}

// Unlike number(), a timestamp written as text is not read and gives 0. NaN also becomes 0,
// because it compares false with everything and would upset an ordering by time.
double HistoryIndex::time(const Json& record)
{
    const Json* value = record.find("timestamp");
    const auto number = value && value->isNumber() ? value->number() : std::nullopt;
    return number && !std::isnan(*number) ? *number : 0;
}

// A line with "revises" but neither an object under "set" nor a true "removed" is an ordinary
// record. The pointer leads into the line and lives no longer than it.
const std::string* HistoryIndex::revisedId(const Json& line)
{
    const std::string* id = textAt(line, "revises");
    if (!id || id->empty()) return nullptr;
    const Json* set = line.find("set");
    return (set && set->isObject()) || removes(line) ? id : nullptr;
}

// The id must not be empty and the fields must be an object, or revisedId() would take the line
// for a record.
Json HistoryIndex::revision(std::string_view id, const Json& fields)
{
    return Json::objectOf({{"revises", Json(id)}, {"set", fields}});
}

Json HistoryIndex::removal(std::string_view id)
{
    return Json::objectOf({{"revises", Json(id)}, {"removed", Json(true)}});
}

// False means that the record is gone; a removal wins over any "set" in the same line. The id is
// never overwritten, since later revisions find the record by it.
bool HistoryIndex::revise(Json& record, const Json& revision)
{
    if (removes(revision)) return false;
    if (const JsonObject* fields = revision.find("set") ? revision.find("set")->object() : nullptr)
        for (const JsonMember& field : *fields)
            if (field.key != "id") record.set(field.key, field.value);
    return true;
}

// Walks from the oldest line, so a record is there before its revisions. Each line takes a slot,
// even a revision, which keeps places equal to line positions counted from the oldest. With the
// newest first, [revision of A setting x=2, B, A with x=1] gives B at place 1, then A at place 0
// with x=2.
std::vector<HistoryIndex::Folded> HistoryIndex::fold(JsonArray newestFirst)
{
    std::vector<std::optional<Json>> records;
    records.reserve(newestFirst.size());
    std::unordered_map<std::string, std::size_t> latest;
    for (auto line = newestFirst.rbegin(); line != newestFirst.rend(); ++line) {
        if (const std::string* id = revisedId(*line)) {
            // A revision without an earlier record is dropped, and so is one that follows a
            // removal, as the emptied slot is not filled again.
            const auto found = latest.find(*id);
            if (found != latest.end() && records[found->second] && !revise(*records[found->second], *line))
                records[found->second].reset();
            records.emplace_back(); // no record of its own
            continue;
        }
        if (const std::string* id = textAt(*line, "id")) latest[*id] = records.size();
        records.emplace_back(std::move(*line));
    }
    std::vector<Folded> out;
    out.reserve(records.size());
    for (std::size_t place = records.size(); place-- > 0;)
        if (records[place]) out.push_back({place, std::move(*records[place])});
    return out;
}

uint64_t HistoryIndex::idKey(std::string_view id)
{
    return checksum(BytesView(reinterpret_cast<const uint8_t*>(id.data()), id.size()));
}

// With `whole`, a field missing from `fields` resets its part of the entry; without it, only the
// named fields change. A revision setting just "txStatus" to "confirmed" clears pending and leaves
// owner, time and chain alone.
void HistoryIndex::describe(Entry& entry, const Json& fields, bool whole)
{
    if (whole || fields.find("from")) {
        const std::string* from = textAt(fields, "from");
        entry.hasOwner = from && from->size() <= longestOwner;
        // Has to be 0 without an owner, as parse() refuses any other number there.
        entry.owner = 0;
        if (entry.hasOwner) {
            std::string owner = TextCase::lower(*from);
            // An owner's number is its position in owners_, so a new one gets the current size and
            // the list must never be reordered.
            auto [known, added] = ownerIds_.try_emplace(owner, static_cast<uint32_t>(owners_.size()));
            if (added) owners_.push_back(std::move(owner));
            entry.owner = known->second;
        }
    }
    if (whole || fields.find("timestamp")) entry.time = time(fields);
    if (whole || fields.find("chainId")) {
        const auto chain = HistoryIndex::number(fields.find("chainId"));
        entry.hasChain = chain.has_value();
        entry.chain = chain.value_or(0);
    }
    if (whole || fields.find("txStatus")) {
        const std::string* status = textAt(fields, "txStatus");
        entry.pending = status && *status == "pending";
    }
    if (whole || fields.find("hash")) {
        const std::string* hash = textAt(fields, "hash");
        entry.hasHash = hash != nullptr;
        entry.hashKey = hash ? idKey(*hash) : 0;
    }
    if (whole || fields.find("type")) {
        const std::string* type = textAt(fields, "type");
        entry.swap = type && *type == "swap";
    }
}

// Has to be called in file order: targets must precede their revisions, and parse() refuses
// offsets that go back.
void HistoryIndex::add(uint64_t offset, uint32_t length, const Json& line)
{
    const std::size_t place = entries_.size();
    Entry entry{.offset = offset, .length = length};
    if (const std::string* revised = revisedId(line)) {
        entry.revision = true;
        entry.hasId = true;
        entry.idKey = idKey(*revised);
        const auto found = latest_.find(entry.idKey);
        entry.target = found == latest_.end() ? noTarget : found->second;
        // Stored even without a target, so every added line has a place. It is pushed before
        // applyRevision() takes a reference into entries_, which a later push could invalidate.
        entries_.push_back(entry);
        if (entry.target == noTarget) return;
        revisions_[entry.target].push_back(place);
        applyRevision(entry.target, line);
        return;
    }
    describe(entry, line, true);
    if (const std::string* id = textAt(line, "id")) {
        entry.hasId = true;
        entry.idKey = idKey(*id);
        latest_[entry.idKey] = place;
    }
    entries_.push_back(entry);
    // The new place is the highest so far, so appending keeps both lists sorted, as mark() needs.
    if (entry.pending) pending_.push_back(place);
    if (entry.swap) swaps_.push_back(place);
}

void HistoryIndex::applyRevision(std::size_t target, const Json& line)
{
    Entry& entry = entries_[target];
    // A removal is final: later revisions of this record stay listed in revisions_ but change
    // nothing.
    if (entry.removed) return;
    if (removes(line)) {
        entry.removed = true;
    } else {
        describe(entry, *line.find("set"), false);
    }
    // A removed entry keeps its pending and swap flags, so the removal has to be tested as well.
    mark(pending_, target, entry.pending && !entry.removed);
    mark(swaps_, target, entry.swap && !entry.removed);
}

// The places must be in ascending order for the binary search. Repeating a call changes nothing,
// so no place is listed twice.
void HistoryIndex::mark(std::vector<std::size_t>& places, std::size_t place, bool in)
{
    const auto at = std::lower_bound(places.begin(), places.end(), place);
    const bool there = at != places.end() && *at == place;
    if (in && !there) places.insert(at, place);
    if (!in && there) places.erase(at);
}

const std::vector<std::size_t>& HistoryIndex::revisionsOf(std::size_t place) const
{
    static const std::vector<std::size_t> none;
    const auto found = revisions_.find(place);
    return found == revisions_.end() ? none : found->second;
}

// When places 3 and 7 hold records with the same id, only 7 qualifies. A removal does not change
// the answer, since latest_ keeps the place.
bool HistoryIndex::latestOfId(std::size_t place) const
{
    if (place >= entries_.size() || !entries_[place].hasId || entries_[place].revision) return false;
    const auto found = latest_.find(entries_[place].idKey);
    return found != latest_.end() && found->second == place;
}

// The caller lowers the text first, because owners are kept in lower case and compared exactly.
std::optional<uint32_t> HistoryIndex::ownerId(std::string_view lowered) const
{
    const auto found = ownerIds_.find(std::string(lowered));
    if (found == ownerIds_.end()) return std::nullopt;
    return found->second;
}

// Keeps the last tailSize bytes of what is covered. The line has to bring all the bytes added
// since the last call, its ending included, or the tail would not match `end`. If tailSize were 8,
// the tail "abcdefgh" and the line "xyz" would give "defghxyz".
void HistoryIndex::cover(uint64_t end, std::string_view line)
{
    covered = end;
    if (line.size() >= tailSize) {
        tail.assign(line.substr(line.size() - tailSize));
    } else {
        // A short line: the bytes before it complete the tail.
        tail = tail.substr(tail.size() - std::min(tail.size(), tailSize - line.size())) + std::string(line);
    }
}

// The lookup tables are left out, because parse() derives them from the entries and owners.
void HistoryIndex::copyTo(Image& image) const
{
    image.device = device;
    image.inode = inode;
    image.covered = covered;
    image.tail = tail;
    image.owners = owners_;
    image.entries.assign(entries_.begin(), entries_.end());
}

// The order of the fields is the format and must match parse(). The closing checksum covers
// everything before it, the magic included.
Bytes HistoryIndex::Image::serialise() const
{
    Writer out(64 + tail.size() + owners.size() * 48 + entries.size() * entrySize);
    for (char c : magic) out.u8(static_cast<uint8_t>(c));
    out.u64(device);
    out.u64(inode);
    out.u64(covered);
    out.text(tail);
    out.u32(static_cast<uint32_t>(owners.size()));
    for (const auto& owner : owners) out.text(owner);
    out.u32(static_cast<uint32_t>(entries.size()));
    for (const Entry& entry : entries) {
        out.u64(entry.offset);
        out.u32(entry.length);
        out.u32(entry.owner);
        out.f64(entry.time);
        out.f64(entry.chain);
        out.u64(entry.idKey);
        out.u64(entry.hashKey);
        out.u64(entry.target);
        out.u8(static_cast<uint8_t>((entry.hasChain ? hasChainFlag : 0) | (entry.pending ? pendingFlag : 0) |
                                    (entry.hasOwner ? hasOwnerFlag : 0) | (entry.hasId ? hasIdFlag : 0) |
                                    (entry.swap ? swapFlag : 0) | (entry.revision ? revisionFlag : 0) |
                                    (entry.removed ? removedFlag : 0) | (entry.hasHash ? hasHashFlag : 0)));
    }
    Bytes bytes = out.take();
    const uint64_t sum = checksum(bytes);
    for (int i = 0; i < 8; ++i) bytes.push_back(static_cast<uint8_t>(sum >> (8 * i)));
    return bytes;
}

std::optional<HistoryIndex> HistoryIndex::parse(BytesView bytes)
{
    if (bytes.size() < magic.size() + 8) return std::nullopt;
    const BytesView body = bytes.first(bytes.size() - 8);
    Reader sum(bytes.last(8));
    // Checked before any field is used, so a changed or cut-off index is refused as a whole.
    if (sum.u64() != checksum(body)) return std::nullopt;
    if (std::memcmp(body.data(), magic.data(), magic.size()) != 0) return std::nullopt;
    Reader in(body.subspan(magic.size()));
    HistoryIndex index;
    index.device = in.u64();
    index.inode = in.u64();
    index.covered = in.u64();
    index.tail = in.text(tailSize);
    const uint32_t owners = in.u32();
    // Each owner takes at least the 4 bytes of its length, so 100 bytes left can hold no more than
    // 25.
    if (!in.ok() || owners > in.left() / 4) return std::nullopt;
    for (uint32_t i = 0; i < owners; ++i) {
        std::string owner = in.text(longestOwner);
        // A repeated owner is refused, as it would have two numbers.
        if (!in.ok() || !index.ownerIds_.try_emplace(owner, i).second) return std::nullopt;
        index.owners_.push_back(std::move(owner));
    }
    const uint32_t entries = in.u32();
    // Bounds the count before memory is reserved for it: 570 bytes left allow 10 entries.
    if (!in.ok() || entries > in.left() / entrySize) return std::nullopt;
    index.entries_.reserve(entries);
    index.latest_.reserve(entries);
    uint64_t end = 0; // lines follow each other, each within what is covered
    for (uint32_t i = 0; i < entries; ++i) {
        Entry entry;
        entry.offset = in.u64();
        entry.length = in.u32();
        entry.owner = in.u32();
        entry.time = in.f64();
        entry.chain = in.f64();
        entry.idKey = in.u64();
        entry.hashKey = in.u64();
        entry.target = in.u64();
        const uint8_t flags = in.u8();
        entry.hasChain = flags & hasChainFlag;
        entry.pending = flags & pendingFlag;
        entry.hasOwner = flags & hasOwnerFlag;
        entry.hasId = flags & hasIdFlag;
        entry.swap = flags & swapFlag;
        entry.revision = flags & revisionFlag;
        entry.removed = flags & removedFlag;
        entry.hasHash = flags & hasHashFlag;
        if (entry.offset < end || entry.length == 0) return std::nullopt;
        if (entry.hasOwner ? entry.owner >= owners : entry.owner != 0) return std::nullopt;
        // The extra byte is the one that ends the line: a line at 0 of length 10 ends at 11, the
        // earliest offset for the next.
        end = entry.offset + entry.length + 1;
        if (end > index.covered) return std::nullopt;
        const std::size_t place = index.entries_.size();
        if (entry.revision) {
            // A revision follows the record it revises, which is no revision itself.
            if (!entry.hasId || entry.removed) return std::nullopt;
            if (entry.target != noTarget) {
                if (entry.target >= place || index.entries_[entry.target].revision) return std::nullopt;
                index.revisions_[entry.target].push_back(place);
            }
        } else {
            if (entry.target != 0) return std::nullopt;
            if (entry.hasId) index.latest_[entry.idKey] = place;
            // The stored flags already include the effect of the revisions, so these are not
            // applied again here.
            if (entry.pending && !entry.removed) index.pending_.push_back(place);
            if (entry.swap && !entry.removed) index.swaps_.push_back(place);
        }
        index.entries_.push_back(entry);
    }
    // Bytes left over are refused as well as missing ones.
    if (!in.ok() || in.left() != 0) return std::nullopt;
    // The tail is shorter than tailSize only when less than that is covered.
    if (index.tail.size() != std::min<uint64_t>(index.covered, tailSize)) return std::nullopt;
    return index;
}

} // namespace kovra
