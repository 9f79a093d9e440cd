#include "Storage/HistoryIndex.hpp"

#include <algorithm>
#include <bit>
#include <cmath>
#include <cstring>

#include "Encoding/TextCase.hpp"
#include "Encoding/Units.hpp"

namespace kovra {
namespace {

constexpr std::string_view magic = "KHIX1";
constexpr std::size_t entrySize = 8 + 4 + 4 + 8 + 8 + 1;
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
    void little(uint64_t value, int bytes)
    {
        for (int i = 0; i < bytes; ++i) out_.push_back(static_cast<uint8_t>(value >> (8 * i)));
    }
    Bytes out_;
};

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

std::optional<double> HistoryIndex::number(const Json* value)
{
    if (!value) return std::nullopt;
    if (auto n = value->number()) return *n;
    const std::string* text = value->string();
    if (!text) return std::nullopt;
    if (text->find_first_not_of(" \t") == std::string::npos) return 0.0;
    return Units::readDouble(*text);
}

double HistoryIndex::time(const Json& record)
{
    const Json* value = record.find("timestamp");
    const auto number = value && value->isNumber() ? value->number() : std::nullopt;
    return number && !std::isnan(*number) ? *number : 0;
}

void HistoryIndex::add(uint64_t offset, uint32_t length, const Json& record)
{
    Entry entry{.offset = offset, .length = length};
    const std::string* from = textAt(record, "from");
    if (from && from->size() <= longestOwner) {
        std::string owner = TextCase::lower(*from);
        auto [known, added] = ownerIds_.try_emplace(owner, static_cast<uint32_t>(owners_.size()));
        if (added) owners_.push_back(std::move(owner));
        entry.owner = known->second;
        entry.hasOwner = true;
    }
    entry.time = time(record);
    if (auto chain = HistoryIndex::number(record.find("chainId"))) {
        entry.chain = *chain;
        entry.hasChain = true;
    }
    const std::string* status = textAt(record, "txStatus");
    entry.pending = status && *status == "pending";
    if (entry.pending) pending_.push_back(entries_.size());
    entries_.push_back(entry);
}

std::optional<uint32_t> HistoryIndex::ownerId(std::string_view lowered) const
{
    const auto found = ownerIds_.find(std::string(lowered));
    if (found == ownerIds_.end()) return std::nullopt;
    return found->second;
}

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

Bytes HistoryIndex::serialise() const
{
    Writer out(64 + tail.size() + owners_.size() * 48 + entries_.size() * entrySize);
    for (char c : magic) out.u8(static_cast<uint8_t>(c));
    out.u64(device);
    out.u64(inode);
    out.u64(covered);
    out.text(tail);
    out.u32(static_cast<uint32_t>(owners_.size()));
    for (const auto& owner : owners_) out.text(owner);
    out.u32(static_cast<uint32_t>(entries_.size()));
    for (const Entry& entry : entries_) {
        out.u64(entry.offset);
        out.u32(entry.length);
        out.u32(entry.owner);
        out.f64(entry.time);
        out.f64(entry.chain);
        out.u8(static_cast<uint8_t>((entry.hasChain ? 1 : 0) | (entry.pending ? 2 : 0) | (entry.hasOwner ? 4 : 0)));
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
    if (sum.u64() != checksum(body)) return std::nullopt;
    if (std::memcmp(body.data(), magic.data(), magic.size()) != 0) return std::nullopt;
    Reader in(body.subspan(magic.size()));
    HistoryIndex index;
    index.device = in.u64();
    index.inode = in.u64();
    index.covered = in.u64();
    index.tail = in.text(tailSize);
    const uint32_t owners = in.u32();
    if (!in.ok() || owners > in.left() / 4) return std::nullopt;
    for (uint32_t i = 0; i < owners; ++i) {
        std::string owner = in.text(longestOwner);
        if (!in.ok() || !index.ownerIds_.try_emplace(owner, i).second) return std::nullopt;
        index.owners_.push_back(std::move(owner));
    }
    const uint32_t entries = in.u32();
    if (!in.ok() || entries > in.left() / entrySize) return std::nullopt;
    index.entries_.reserve(entries);
    uint64_t end = 0; // lines follow each other, each within what is covered
    for (uint32_t i = 0; i < entries; ++i) {
        Entry entry;
        entry.offset = in.u64();
        entry.length = in.u32();
        entry.owner = in.u32();
        entry.time = in.f64();
        entry.chain = in.f64();
        const uint8_t flags = in.u8();
        entry.hasChain = flags & 1;
        entry.pending = flags & 2;
        entry.hasOwner = flags & 4;
        if (entry.offset < end || flags > 7 || entry.length == 0) return std::nullopt;
        if (entry.hasOwner ? entry.owner >= owners : entry.owner != 0) return std::nullopt;
        end = entry.offset + entry.length + 1;
        if (end > index.covered) return std::nullopt;
        if (entry.pending) index.pending_.push_back(index.entries_.size());
        index.entries_.push_back(entry);
    }
    if (!in.ok() || in.left() != 0) return std::nullopt;
    if (index.tail.size() != std::min<uint64_t>(index.covered, tailSize)) return std::nullopt;
    return index;
}

} // namespace kovra
