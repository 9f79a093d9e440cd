/*
 * Turns pasted text or a sync file into the payload bytes of the message it carries.
 * decodeSyncInput() drives the work: extractParts() finds the URs, and Decoder::receive() takes
 * them one at a time, finishing at once on a single-part UR or passing fragments to the fountain
 * decoder. Each body goes through decodeBytewords(), which checks and removes the CRC-32, and
 * multi-part bodies then through readCBOR(). When the message is whole, payloadBytes() unwraps its
 * outer byte string. A Decoder holds one message and has no reset, so each new input needs a fresh
 * one.
 */
#include "WalletImport/BCUR.hpp"

#include <array>
#include <charconv>
#include <cmath>
#include <fstream>
#include <set>

#include "Encoding/Gzip.hpp"

namespace kovra::BCUR {

namespace {

// 256 words of four letters without separators, where a word's position is its byte value: word n
// starts at offset 4 * n, so "able" is 0 and "acid" is 1. Reordering or changing a word changes
// what is decoded.
constexpr std::string_view words =
    "ableacidalsoapexaquaarchatomauntawayaxisbackbaldbarnbeltbetabiasbluebodybragbrewbulbbuzzcalmcash"
    "catschefcityclawcodecolacookcostcruxcurlcuspcyandarkdatadaysdelidicedietdoordowndrawdropdrumdull"
    "dutyeacheasyechoedgeepicevenexamexiteyesfactfairfernfigsfilmfishfizzflapflewfluxfoxyfreefrogfuel"
    "fundgalagamegeargemsgiftgirlglowgoodgraygrimgurugushgyrohalfhanghardhawkheathelphighhillholyhope"
    "hornhutsicedideaidleinchinkyintoirisironitemjadejazzjoinjoltjowljudojugsjumpjunkjurykeepkenokept"
    "keyskickkilnkingkitekiwiknoblamblavalazyleaflegsliarlimplionlistlogoloudloveluaulucklungmainmany"
    "mathmazememomenumeowmildmintmissmonknailnavyneednewsnextnoonnotenumbobeyoboeomitonyxopenovalowls"
    "paidpartpeckplaypluspoempoolposepuffpumapurrquadquizraceramprealredorichroadrockroofrubyruinruns"
    "rustsafesagascarsetssilkskewslotsoapsolosongstubsurfswantacotasktaxitenttiedtimetinytoiltombtoys"
    "triptunatwinuglyundouniturgeuservastveryvetovialvibeviewvisavoidvowswallwandwarmwaspwavewaxywebs"
    "whatwhenwhizwolfworkyankyawnyellyogayurtzapszerozestzinczonezoom";
static_assert(words.size() == 1024);

// Maps the first and last letter of a word to its byte, at index last * 26 + first; letter pairs
// of no word hold -1. For "acid", a = 0 and d = 3 give index 78, which holds 1. The table is built
// on the first call and then shared.
const std::array<int, 676>& lookup()
{
    static const std::array<int, 676> table = [] {
        std::array<int, 676> t{};
        t.fill(-1);
        for (int byte = 0; byte < 256; ++byte) {
            const int first = words[static_cast<std::size_t>(byte) * 4] - 'a';
            const int last = words[static_cast<std::size_t>(byte) * 4 + 3] - 'a';
            t[static_cast<std::size_t>(last * 26 + first)] = byte;
        }
        return t;
    }();
    return table;
}

// Only the bytewords text ends in a colon, because only that kind is created with a reason to
// append.
const char* describe(URError::Kind kind)
{
    switch (kind) {
    case URError::Kind::invalidBytewords: return "Invalid Bytewords: ";
    case URError::Kind::invalidScheme: return "Invalid Scheme";
    case URError::Kind::invalidPathLength: return "Invalid Path";
    case URError::Kind::invalidType: return "Invalid Type";
    case URError::Kind::invalidSequenceComponent: return "Invalid Sequence Component";
    case URError::Kind::invalidChecksum: return "Invalid Checksum";
    case URError::Kind::invalidCBOR: return "Invalid CBOR";
    case URError::Kind::invalidPart: return "Invalid part";
    }
    return "";
}

// ASCII only and independent of the locale, so lowering a text never changes its length.
char lower(char c) { return c >= 'A' && c <= 'Z' ? static_cast<char>(c - 'A' + 'a') : c; }

std::string lowered(std::string_view text)
{
    std::string out(text);
    for (char& c : out) c = lower(c);
    return out;
}

bool isPartChar(char c) { return (c >= 'a' && c <= 'z') || (c >= '0' && c <= '9') || c == '/' || c == '-'; }
bool isTypeChar(char c) { return (c >= 'a' && c <= 'z') || (c >= '0' && c <= '9') || c == '-'; }

// Empty pieces are kept, so "a//b" gives three and an empty text gives one; callers can rely on a
// first piece. The views point into `text`, which must outlive them.
std::vector<std::string_view> split(std::string_view text, char separator)
{
    std::vector<std::string_view> pieces;
    std::size_t start = 0;
    while (true) {
        std::size_t at = text.find(separator, start);
        pieces.push_back(text.substr(start, at == std::string_view::npos ? std::string_view::npos : at - start));
        if (at == std::string_view::npos) return pieces;
        start = at + 1;
    }
}

// A decimal integer of the whole text, with an optional leading "+".
template <typename T>
std::optional<T> decimal(std::string_view text)
{
    // from_chars takes no "+" but does take "-" for signed types, so the plus is removed here and
    // any further sign is refused below.
    if (text.starts_with('+')) text.remove_prefix(1);
    if (text.empty() || text.front() == '+' || text.front() == '-') return std::nullopt;
    T value{};
    auto [end, status] = std::from_chars(text.data(), text.data() + text.size(), value);
    // Overflow is reported in `status`, while trailing characters leave `end` short of the text:
    // "12x" is refused, not read as 12.
    if (status != std::errc() || end != text.data() + text.size()) return std::nullopt;
    return value;
}

std::string incomplete(std::size_t parts, int64_t progress)
{
    return "Incomplete BC-UR payload. Loaded " + std::to_string(parts) + " part(s), progress " +
           std::to_string(progress) + "%.";
}

} // namespace

// The base class is built first, so it reads `reason` before the member initializer moves from it.
URError::URError(Kind kind, std::string reason)
    : Error(std::string(describe(kind)) + reason), kind_(kind), reason_(std::move(reason))
{
}

std::vector<std::string> extractParts(std::string_view text)
{
    const std::string lowerText = lowered(text);
    std::vector<std::string> parts;
    std::set<std::string, std::less<>> seen;
    std::size_t at = 0;
    while ((at = lowerText.find("ur:", at)) != std::string::npos) {
        std::size_t end = at + 3;
        while (end < lowerText.size() && isPartChar(lowerText[end])) ++end;
        // A bare "ur:" is no part. Moving on by one character lets the search continue behind it.
        if (end == at + 3) {
            ++at;
            continue;
        }
        std::string part = lowerText.substr(at, end - at);
        // The set receives a copy, so the part can still be moved into the list; the list keeps
        // the order of the text, which the set would not.
        if (seen.insert(part).second) parts.push_back(std::move(part));
        at = end;
    }
    return parts;
}

// Each pair of letters is one byte, and the last four bytes are the big-endian CRC-32 of those
// before them. Twelve letters give six bytes: two of content and four of checksum.
Bytes decodeBytewords(std::string_view body)
{
    if (body.size() % 2 != 0) throw URError::invalidBytewords("word.length does not match wordLength provided");
    Bytes bytes;
    bytes.reserve(body.size() / 2);
    for (std::size_t i = 0; i < body.size(); i += 2) {
        const char first = lower(body[i]);
        const char last = lower(body[i + 1]);
        if (first < 'a' || first > 'z' || last < 'a' || last > 'z') throw URError::invalidBytewords("invalid word");
        const int value = lookup()[static_cast<std::size_t>((last - 'a') * 26 + (first - 'a'))];
        if (value < 0) throw URError::invalidBytewords("value not in lookup table");
        bytes.push_back(static_cast<uint8_t>(value));
    }
    // Four checksum bytes and at least one byte of content.
    if (bytes.size() < 5) throw URError::invalidBytewords("invalid decoded string length");
    const std::size_t end = bytes.size() - 4;
    const uint32_t checksum = uint32_t{bytes[end]} << 24 | uint32_t{bytes[end + 1]} << 16 |
                              uint32_t{bytes[end + 2]} << 8 | uint32_t{bytes[end + 3]};
    // The trailer is cut off before the checksum is computed, since it covers the content only.
    bytes.resize(end);
    if (Gzip::crc32(bytes) != checksum) throw URError::of(URError::Kind::invalidChecksum);
    return bytes;
}

// Reads one item and leaves the reader behind it. The first byte holds the major type in its upper
// three bits and a short argument in the lower five: 0x85 is major 4 with argument 5, an array of
// five items, and 0x58 is major 2 with info 24, a byte string whose length is in the next byte.
CBOR readCBOR(LevelDB::Reader& reader, int depth)
{
    const URError invalid = URError::of(URError::Kind::invalidCBOR);
    auto initial = reader.byte();
    if (!initial) throw invalid;
    const int major = *initial >> 5;
    const int info = *initial & 0x1F;
    uint64_t n = 0;
    if (info < 24) {
        n = static_cast<uint64_t>(info);
    } else if (info <= 27) {
        // Info 24, 25, 26 and 27 mean an argument of 1, 2, 4 or 8 bytes, most significant first.
        // Higher values, among them the indefinite lengths, are refused.
        auto bytes = reader.take(int64_t{1} << (info - 24));
        if (!bytes) throw invalid;
        for (uint8_t byte : *bytes) n = (n << 8) | byte;
    } else {
        throw invalid;
    }
    switch (major) {
    case 0:
        return CBOR{n};
    case 2: {
        // Compared before the cast, so that a huge length cannot turn negative, and so that the
        // bytes taken below are known to be there.
        if (n > reader.remaining()) throw invalid;
        auto bytes = reader.take(static_cast<int64_t>(n));
        return CBOR{Bytes(bytes->begin(), bytes->end())};
    }
    case 4: {
        // Items are read one by one: a declared count the input cannot hold fails when the input
        // runs out, without reserving anything for it.
        if (depth >= maxCBORDepth) throw invalid;
        std::vector<CBOR> items;
        for (uint64_t i = 0; i < n; ++i) items.push_back(readCBOR(reader, depth + 1));
        return CBOR{std::move(items)};
    }
    default:
        throw invalid;
    }
}

// Only the first item is read; bytes after it are not looked at.
Bytes payloadBytes(BytesView cbor)
{
    LevelDB::Reader reader(cbor);
    CBOR item = readCBOR(reader);
    if (auto* bytes = std::get_if<Bytes>(&item.value)) return std::move(*bytes);
    throw URError::of(URError::Kind::invalidCBOR);
}

// A part that is well formed but does not belong to the message returns false, while a malformed
// one throws. The checks run from the outer text inwards, and the fountain decoder sees a fragment
// only after all of them pass.
bool Decoder::receive(std::string_view part)
{
    // Once there is a result, later parts are ignored without being checked, so it cannot be
    // replaced.
    if (resultCBOR_) return false;
    const std::string text = lowered(part);
    if (!std::string_view(text).starts_with("ur:")) throw URError::of(URError::Kind::invalidScheme);
    const auto components = split(std::string_view(text).substr(3), '/');
    if (components.size() < 2) throw URError::of(URError::Kind::invalidPathLength);
    const std::string_view type = components[0];
    for (char c : type)
        if (!isTypeChar(c)) throw URError::of(URError::Kind::invalidType);
    // The first part with valid type characters fixes the type for this decoder, even if the rest
    // of that part then throws.
    if (expectedType_.empty()) expectedType_ = type;
    else if (type != expectedType_) return false;

    // "ur:type/body" is a whole message; "ur:type/seqNum-seqLen/body" is one fragment of it.
    if (components.size() == 2) {
        resultCBOR_ = decodeBytewords(components[1]);
        return true;
    }
    if (components.size() != 3) throw URError::of(URError::Kind::invalidPathLength);

    const auto sequence = split(components[1], '-');
    std::optional<uint32_t> seqNum;
    std::optional<int64_t> seqLen;
    if (sequence.size() == 2) {
        seqNum = decimal<uint32_t>(sequence[0]);
        seqLen = decimal<int64_t>(sequence[1]);
    }
    // Numbering starts at 1. A sequence number above the length, such as 5-3, is accepted, since a
    // fountain code can go on sending mixed fragments after the plain ones.
    if (!seqNum || !seqLen || *seqNum == 0 || *seqLen <= 0) throw URError::of(URError::Kind::invalidSequenceComponent);

    const Bytes body = decodeBytewords(components[2]);
    LevelDB::Reader reader(body);
    const CBOR item = readCBOR(reader);
    const auto* items = std::get_if<std::vector<CBOR>>(&item.value);
    if (!items || items->size() < 5) throw URError::of(URError::Kind::invalidPart);
    // In order: sequence number, sequence length, message length and message checksum; the
    // fragment is the fifth item. Items after it are ignored.
    std::array<uint64_t, 4> numbers{};
    for (std::size_t i = 0; i < 4; ++i) {
        const auto* number = std::get_if<uint64_t>(&(*items)[i].value);
        if (!number) throw URError::of(URError::Kind::invalidPart);
        numbers[i] = *number;
    }
    const auto* fragment = std::get_if<Bytes>(&(*items)[4].value);
    if (!fragment || fragment->empty()) throw URError::of(URError::Kind::invalidPart);

    // The sequence is given both in the text and inside the checksummed body; a part where the two
    // disagree is ignored.
    if (numbers[0] != *seqNum || numbers[1] != static_cast<uint64_t>(*seqLen)) return false;
    // A message length beyond the signed range cannot be a real message: the part is ignored.
    if (numbers[2] > static_cast<uint64_t>(INT64_MAX)) return false;
    if (!fountain_.receive(*seqNum, *seqLen, static_cast<int64_t>(numbers[2]), static_cast<uint32_t>(numbers[3]),
                           *fragment))
        return false;
    if (fountain_.result()) resultCBOR_ = *fountain_.result();
    else if (fountain_.failed()) error_ = URError::of(URError::Kind::invalidChecksum);
    return true;
}

SyncInput decodeSyncInput(std::string_view text)
{
    if (text.size() > maxSyncInputSize)
        throw SyncInputError("The sync data is too large. Paste or import the sync payload from Helvo.");
    const auto parts = extractParts(text);
    if (parts.empty()) throw SyncInputError("No BC-UR data found. Paste or import the sync payload from Helvo.");
    Decoder decoder;
    for (const std::string& part : parts) {
        try {
            // The return value is dropped on purpose: parts of another type or message in the same
            // text do no harm, whereas a malformed part ends the whole decoding.
            decoder.receive(part);
        } catch (const URError& error) {
            throw SyncInputError(error.what());
        }
    }
    // Rounded to whole percent, halves upwards: 0.375 becomes 38. It is computed before the
    // completeness check because the message for incomplete input quotes it.
    const auto progress = static_cast<int64_t>(std::llround(decoder.estimatedPercentComplete() * 100));
    if (!decoder.isComplete()) throw SyncInputError(incomplete(parts.size(), progress));
    if (decoder.error()) throw SyncInputError(decoder.error()->what());
    // Outside the try block, so a message that is no byte string reaches the caller as URError,
    // not as SyncInputError.
    return {payloadBytes(*decoder.resultCBOR()), progress};
}

std::string readSyncFile(const std::filesystem::path& file)
{
    const SyncInputError unreadable("The sync file could not be read.");
    std::error_code error;
    // The overload with an error code does not throw, so a missing file ends in the same sentence
    // as one that cannot be opened.
    const auto size = std::filesystem::file_size(file, error);
    if (error) throw unreadable;
    if (size > maxSyncInputSize)
        throw SyncInputError("The sync data is too large. Paste or import the sync payload from Helvo.");
    std::ifstream in(file, std::ios::binary);
    if (!in) throw unreadable;
    std::string text(static_cast<std::size_t>(size), '\0');
    in.read(text.data(), static_cast<std::streamsize>(size));
    // A file that shrank after its size was taken ends the read early; that is accepted, and the
    // text is cut to the bytes that arrived. If the file grew, the extra bytes are not read.
    if (!in && !in.eof()) throw unreadable;
    text.resize(static_cast<std::size_t>(in.gcount()));
    return text;
}

} // namespace kovra::BCUR
