// The one reader of EVM and Ulvar private-key text: which texts are a key, and that no buffer but
// the wiped result ever holds the digits' value.
#include <gtest/gtest.h>

#include <atomic>
#include <cstdlib>
#include <new>
#include <optional>
#include <string>
#include <type_traits>

#include "Keys/KeyText.hpp"
#include "TestSupport.hpp"

using namespace kovra;

// Counts this program's ordinary heap blocks (std::string, std::vector, …). The secret containers
// take theirs from OpenSSL's heaps and are not counted.
namespace {
// Atomic because operator new can run on any thread. The constant initial value is in place before
// dynamic initialisers run, so strings such as keyHex may allocate during start-up.
std::atomic<long> ordinaryBlocks{0};
}

// Replaces the allocator of the whole program; the default array form forwards here too. The count
// only rises and frees are not subtracted, so a buffer released at once still shows.
void* operator new(std::size_t size)
{
    ordinaryBlocks.fetch_add(1, std::memory_order_relaxed);
    // malloc(0) may return null, which would look like exhaustion here, while operator new must
    // give a non-null pointer.
    if (void* block = std::malloc(size == 0 ? 1 : size)) return block;
    throw std::bad_alloc();
}
void operator delete(void* block) noexcept { std::free(block); }
void operator delete(void* block, std::size_t) noexcept { std::free(block); }

namespace {

const std::string keyHex = "4c0883a69102937d6231471b5dbb6204fe5129617082792ae468d01a3f362318";
const std::string upperHex = "4C0883A69102937D6231471B5DBB6204FE5129617082792AE468D01A3F362318";

// Gives nullopt for a refused text. An accepted key comes back as lower-case hex, so upper-case
// input compares equal to keyHex.
std::optional<std::string> read(const std::string& text)
{
    auto key = KeyText::privateKey(text);
    if (!key) return std::nullopt;
    return test::hexOf(*key);
}

} // namespace

TEST(KeyText, ReadsOnlyThirtyTwoBytesOfHexAfterAnOptionalLowerCasePrefix)
{
    struct Case {
        const char* name;
        std::string text;
        std::optional<std::string> key;
    };
    // Rows about a bad character keep the right length: "a blank inside" is 32 + 1 + 31 = 64
    // characters, so only the character can be the reason for refusal. The NUL is built with
    // std::string(1, '\0') because a plain literal would end there.
    const Case cases[] = {
        {"with 0x", "0x" + keyHex, keyHex},
        {"without 0x", keyHex, keyHex},
        {"upper-case digits", upperHex, keyHex},
        {"mixed-case digits", "0x" + upperHex.substr(0, 32) + keyHex.substr(32), keyHex},
        {"upper-case prefix", "0X" + keyHex, std::nullopt},
        {"two prefixes", "0x0x" + keyHex, std::nullopt},
        {"odd length", keyHex.substr(1), std::nullopt},
        {"odd length with 0x", "0x" + keyHex + "0", std::nullopt},
        {"31 bytes", keyHex.substr(2), std::nullopt},
        {"33 bytes", keyHex + "00", std::nullopt},
        {"a non-hex digit", "0x" + keyHex.substr(0, 63) + "g", std::nullopt},
        {"a non-hex digit first", "z" + keyHex.substr(1), std::nullopt},
        {"a blank around it", " " + keyHex, std::nullopt},
        {"a line break after it", keyHex + "\n", std::nullopt},
        {"a blank inside", keyHex.substr(0, 32) + " " + keyHex.substr(33), std::nullopt},
        {"a NUL inside", keyHex.substr(0, 10) + std::string(1, '\0') + keyHex.substr(11), std::nullopt},
        {"only the prefix", "0x", std::nullopt},
        {"empty", "", std::nullopt},
    };
    for (const auto& c : cases) EXPECT_EQ(read(c.text), c.key) << c.name;
}

TEST(KeyText, TheKeyLivesOnlyInWipedMemory)
{
    static_assert(std::is_same_v<decltype(KeyText::privateKey("")), std::optional<SecretBytes>>);
    // Warm-up: the secure heap and anything else made once.
    ASSERT_TRUE(KeyText::privateKey(keyHex));
    // The third text fails only at its last digit, after 63 good ones, so a partly decoded key
    // would be noticed as well.
    for (const std::string& text : {"0x" + keyHex, upperHex, "0x" + keyHex.substr(0, 63) + "g", keyHex.substr(2)}) {
        // Read after the list's own strings were built, so their blocks are not counted.
        const long before = ordinaryBlocks.load();
        {
            auto key = KeyText::privateKey(text);
        }
        EXPECT_EQ(ordinaryBlocks.load(), before) << "an ordinary buffer held key digits' value for " << text.size()
                                                 << " characters";
    }
}
