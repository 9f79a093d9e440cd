/*
 * Checks gzip packing, unpacking and CRC-32 against fixed values, hand-built members and a fixture
 * of Node results. Most tests start from a member made by compress, then replace its header, flip
 * bytes, cut it or append to it. The altered bytes go to decompress, whose exception is turned
 * into an error kind for comparison. The helpers rely on the gzip layout of a 10-byte fixed
 * header, optional fields, a deflate body and an 8-byte trailer.
 */
#include <gtest/gtest.h>

#include <nlohmann/json.hpp>

#include "Crypto/Hashes.hpp"
#include "Encoding/Gzip.hpp"
#include "TestSupport.hpp"

using namespace kovra;
using kovra::test::hexOf;
using kovra::test::unhex;
using Kind = GzipError::Kind;

namespace {

// The error kind decompress throws, or none when it succeeds.
std::optional<Kind> failureOf(const Bytes& member)
{
    // Only GzipError is caught, so an exception of another type escapes and fails the calling test
    // instead of passing as a refusal.
    try {
        Gzip::decompress(member);
        return std::nullopt;
    } catch (const GzipError& error) {
        return error.kind();
    }
}

const Bytes hello = toBytes("hello, hello, hello gzip");

// `hello` compressed by us, with its 10-byte header replaced by `header` (flags and fields).
Bytes withHeader(const Bytes& header)
{
    // The first 10 bytes can be cut blindly because compress writes no optional fields. The
    // trailer describes just the uncompressed data, so it stays right under a different header.
    Bytes plain = Gzip::compress(hello, 0);
    Bytes member = header;
    member.insert(member.end(), plain.begin() + 10, plain.end());
    return member;
}

// The flags are the fourth byte and announce which optional fields must follow, in the order
// extra, name, comment, header CRC.
Bytes baseHeader(uint8_t flags) { return {0x1F, 0x8B, 0x08, flags, 0, 0, 0, 0, 0, 0x03}; }

void append(Bytes& to, const Bytes& more) { to.insert(to.end(), more.begin(), more.end()); }

// Writes the low byte first, so 16 becomes 10 00 00 00. The index is not checked: at + 4 must not
// exceed the member's size.
void putLE32(Bytes& member, std::size_t at, uint32_t value)
{
    for (int i = 0; i < 4; ++i) member[at + i] = static_cast<uint8_t>(value >> (8 * i));
}

} // namespace

TEST(Gzip, ComputesCRC32)
{
    EXPECT_EQ(Gzip::crc32(Bytes{}), 0u);
    EXPECT_EQ(Gzip::crc32(toBytes("123456789")), 0xCBF43926u);
    EXPECT_EQ(Gzip::crc32(toBytes("The quick brown fox jumps over the lazy dog")), 0x414FA339u);
    EXPECT_EQ(Gzip::crc32(Bytes(32, 0x00)), 0x190A55ADu);
    EXPECT_EQ(Gzip::crc32(Bytes(32, 0xFF)), 0xFF6CAB0Bu);
}

// The bitwise definition (reflected polynomial 0xEDB88320) against zlib's sliced code, over every
// length that reaches its byte-wise head and tail and each start alignment.
TEST(Gzip, CRC32MatchesTheBitwiseDefinition)
{
    // The register starts as all ones and is inverted at the end, so empty input gives 0, the
    // value expected of crc32 above.
    auto bitwise = [](BytesView data) {
        uint32_t crc = 0xFFFFFFFFu;
        for (uint8_t byte : data) {
            crc ^= byte;
            for (int bit = 0; bit < 8; ++bit) crc = (crc & 1) ? (crc >> 1) ^ 0xEDB88320u : crc >> 1;
        }
        return crc ^ 0xFFFFFFFFu;
    };
    Bytes data(70000);
    uint32_t state = 12345;
    for (auto& byte : data) {
        // Unsigned arithmetic wraps, so the fixed seed gives the same bytes on each run. The top
        // byte is taken because the low bits of such a generator repeat after short periods.
        state = state * 1103515245u + 12345u;
        byte = static_cast<uint8_t>(state >> 24);
    }
    for (std::size_t offset = 0; offset < 8; ++offset)
        for (std::size_t length = 0; length < 300; ++length) {
            // The furthest slice ends at 7 + 299 = 306, well inside the data. The full 70000 bytes
            // are compared once, after the loops.
            BytesView slice = BytesView(data).subspan(offset, length);
            ASSERT_EQ(Gzip::crc32(slice), bitwise(slice)) << offset << "+" << length;
        }
    EXPECT_EQ(Gzip::crc32(data), bitwise(data));
}

TEST(Gzip, InflatesTheEmptyMember)
{
    // Ten header bytes, the two-byte body 03 00 and eight zero trailer bytes: both the CRC and the
    // length of no data are 0.
    const Bytes empty = unhex("1f8b08000000000000030300" "0000000000000000");
    ASSERT_EQ(empty.size(), 20u);
    EXPECT_EQ(Gzip::decompress(empty), Bytes{});
}

TEST(Gzip, SkipsOptionalHeaderFields)
{
    Bytes named = baseHeader(0x08);
    // The explicit length keeps the closing zero: 11 letters and the zero make 12. Without it the
    // string would stop before the terminator that the header field needs.
    append(named, toBytes(std::string("wallet.json\0", 12)));
    Bytes commented = baseHeader(0x18);
    append(commented, toBytes(std::string("wallet.json\0a comment\0", 22)));
    Bytes emptyFields = baseHeader(0x18);
    append(emptyFields, Bytes{0, 0});
    Bytes extra = baseHeader(0x04);
    append(extra, Bytes{0xFE, 0x01}); // XLEN = 0x01FE: both bytes count
    append(extra, Bytes(0x01FE, 0x00)); // zeros would end an FNAME scan early if XLEN were misread
    Bytes everything = baseHeader(0x1F | 0xE0); // FTEXT and the reserved bits are ignored
    append(everything, Bytes{0x03, 0x00, 'a', 'b', 'c'});
    append(everything, toBytes(std::string("name\0comment\0", 13)));
    append(everything, Bytes{0xDE, 0xAD}); // a wrong header CRC is not checked
    Bytes headerCRC = baseHeader(0x02);
    append(headerCRC, Bytes{0x00, 0x00});

    // Pointers keep the list from copying the headers.
    for (const Bytes* header : {&named, &commented, &emptyFields, &extra, &everything, &headerCRC})
        EXPECT_EQ(Gzip::decompress(withHeader(*header)), hello) << hexOf(*header).substr(0, 40);
}

TEST(Gzip, RefusesWhatIsNotGzip)
{
    const Bytes good = Gzip::compress(hello, 0);
    struct Case {
        const char* name;
        Bytes member;
        Kind kind;
    };
    // A header and a trailer alone take 10 + 8 = 18 bytes, so 17 cannot be gzip at all.
    Bytes shortMember = unhex("1f8b08000000000000030300000000000000"); // 18 bytes minus one below
    shortMember.pop_back();
    Bytes wrongID = good;
    wrongID[1] = 0x8C;
    Bytes wrongMethod = good;
    wrongMethod[2] = 0x07;
    // Used in two ways. Wrapped by withHeader, the trailer still supplies zeros, since the length
    // 24 is stored as 18 00 00 00; alone, no zero follows the fixed header.
    Bytes unterminatedName = baseHeader(0x08);
    append(unterminatedName, Bytes(12, 'n'));
    Bytes extraBeyondEnd = baseHeader(0x04);
    append(extraBeyondEnd, Bytes{0xFF, 0xFF});
    append(extraBeyondEnd, Bytes(20, 1));
    // XLEN claims 65535 bytes in a member of 32, so the name would start far past the end. The
    // zeros that do follow must not be taken for its terminator.
    Bytes extraThenName = baseHeader(0x0C);
    append(extraThenName, Bytes{0xFF, 0xFF});
    append(extraThenName, Bytes(20, 0));
    Bytes headerIntoTrailer = baseHeader(0x02);
    // The trailer starts at offset 11, while the two header CRC bytes take offsets 10 and 11.
    append(headerIntoTrailer, Bytes(9, 0)); // 19 bytes: the header CRC reaches into the last 8
    const Case cases[] = {
        {"17 bytes", shortMember, Kind::notGzip},
        {"wrong ID2", wrongID, Kind::notGzip},
        {"wrong CM", wrongMethod, Kind::notGzip},
        {"FNAME without zero", withHeader(unterminatedName), Kind::corrupt},
        {"FNAME and no zero at all", unterminatedName, Kind::corrupt},
        {"XLEN past the end", extraBeyondEnd, Kind::corrupt},
        {"FNAME after a huge XLEN", extraThenName, Kind::corrupt},
        {"header into the trailer", headerIntoTrailer, Kind::corrupt},
    };
    ASSERT_EQ(shortMember.size(), 17u);
    for (const auto& c : cases) EXPECT_EQ(failureOf(c.member), c.kind) << c.name;
}

TEST(Gzip, ChecksTheTrailerAndTheBody)
{
    const Bytes data(1000, 'k');
    const Bytes good = Gzip::compress(data, 0);
    // Flipping the lowest bit of the last byte makes the claimed size 1000 + 2^24 = 16778216. That
    // must stay within the size limit, because a larger claim is reported as corrupt and not as a
    // checksum mismatch.
    for (std::size_t at = good.size() - 8; at < good.size(); ++at) {
        Bytes changed = good;
        changed[at] ^= 0x01;
        EXPECT_EQ(failureOf(changed), Kind::checksumMismatch) << "trailer byte " << at;
    }
    // The last body byte is left alone: its unused padding bits may change without harm.
    for (std::size_t at = 10; at < good.size() - 9; ++at) {
        Bytes changed = good;
        changed[at] ^= 0x40;
        // Either answer is right: a flipped bit may break the deflate stream, or leave it readable
        // with other contents that the trailer then exposes.
        auto kind = failureOf(changed);
        EXPECT_TRUE(kind == Kind::corrupt || kind == Kind::checksumMismatch) << "body byte " << at;
    }
    // Drops the last body byte and puts the intact trailer back, so the stream itself ends too
    // early.
    Bytes truncated(good.begin(), good.end() - 9);
    append(truncated, Bytes(good.end() - 8, good.end()));
    EXPECT_EQ(failureOf(truncated), Kind::corrupt);
}

TEST(Gzip, RefusesBytesAfterTheMember)
{
    const Bytes good = Gzip::compress(hello, 0);
    // Appending a second copy of the member is the hardest case: the last eight bytes are then a
    // valid trailer for the first member's data, so just the surplus after the deflate stream
    // gives it away.
    for (const Bytes& garbage : {Bytes{0x00}, Bytes(4, 0), Bytes(8, 0), Bytes(8, 0xFF), Bytes(100, 0x55), good}) {
        Bytes member = good;
        append(member, garbage);
        auto kind = failureOf(member);
        EXPECT_TRUE(kind == Kind::corrupt || kind == Kind::checksumMismatch) << garbage.size() << " bytes appended";
    }
}

TEST(Gzip, BoundsTheInflatedSize)
{
    // A trailer that claims more than the limit is refused before anything is inflated.
    Bytes claims = Gzip::compress(hello, 0);
    putLE32(claims, claims.size() - 4, static_cast<uint32_t>(Gzip::maxDecompressedSize + 1));
    EXPECT_EQ(failureOf(claims), Kind::corrupt);

    // A small trailer does not let a bomb through: the running output is bounded too.
    const Bytes bomb = Gzip::compress(Bytes(Gzip::maxDecompressedSize + 1, 0), 0);
    EXPECT_LT(bomb.size(), 100'000u);
    EXPECT_EQ(failureOf(bomb), Kind::corrupt);
    Bytes lying = bomb;
    // The claim of 16 bytes passes the check made before inflating, so the limit has to hold
    // during inflation as well.
    putLE32(lying, lying.size() - 4, 16);
    EXPECT_EQ(failureOf(lying), Kind::corrupt);

    // The limit is inclusive: exactly this many bytes must still unpack.
    const Bytes largest = Gzip::compress(Bytes(Gzip::maxDecompressedSize, 0), 0);
    EXPECT_EQ(Gzip::decompress(largest).size(), Gzip::maxDecompressedSize);
}

TEST(Gzip, CompressWritesAHeaderThatDecompressReads)
{
    const Bytes member = Gzip::compress(hello, 0x12345678);
    // The time 0x12345678 sits in bytes 4 to 7, low byte first, as 78563412.
    EXPECT_EQ(hexOf(Bytes(member.begin(), member.begin() + 10)), "1f8b0800785634120003");
    EXPECT_EQ(Gzip::decompress(member), hello);

    Bytes large(5 << 20); // more than one 4 MiB output chunk either way
    // Takes bits 13 to 20 of the product, so byte 1 is 2654435761 >> 13 = 324027, cut to 187.
    for (std::size_t i = 0; i < large.size(); ++i) large[i] = static_cast<uint8_t>((i * 2654435761u) >> 13);
    for (const Bytes& data : {Bytes{}, Bytes{0}, Bytes(70000, 'x'), large}) {
        const Bytes packed = Gzip::compress(data, 7);
        EXPECT_EQ(Gzip::decompress(packed), data) << data.size();
    }
}

TEST(Gzip, AgreesWithNodeZlib)
{
    auto fixture = nlohmann::json::parse(test::readFile(KOVRA_FIXTURES_DIR "/encoding/gzip.json"));
    // Keeps an emptied or shortened fixture from passing with loops that check little or nothing.
    ASSERT_GE(fixture["members"].size(), 300u);
    for (const auto& c : fixture["members"]) {
        const Bytes member = unhex(c["member"].get<std::string>());
        const std::string label = c["kind"].get<std::string>() + " " + c["member"].get<std::string>().substr(0, 60);
        // A null result means that any GzipError will do; the kind is not compared.
        if (c["expected"].is_null()) {
            EXPECT_THROW(Gzip::decompress(member), GzipError) << label;
            continue;
        }
        // Catching here records a failure with its label and lets the remaining members run.
        try {
            const Bytes out = Gzip::decompress(member);
            EXPECT_EQ(out.size(), c["expected"]["size"].get<std::size_t>()) << label;
            EXPECT_EQ(hexOf(Hashes::sha256(out)), c["expected"]["sha256"].get<std::string>()) << label;
        } catch (const GzipError& error) {
            ADD_FAILURE() << label << ": " << error.what();
        }
    }
    ASSERT_GE(fixture["crc"].size(), 100u);
    for (const auto& c : fixture["crc"])
        EXPECT_EQ(Gzip::crc32(unhex(c["data"].get<std::string>())), c["crc"].get<uint32_t>()) << c["data"];
}
