#pragma once
// Byte buffers, and the containers that keep secrets: they wipe their memory when freed.
#include <cstddef>
#include <cstdint>
#include <new>
#include <span>
#include <string>
#include <string_view>
#include <vector>

#include <openssl/crypto.h>

#include "Base/ProcessHardening.hpp"

namespace kovra {

using Bytes = std::vector<uint8_t>;
using BytesView = std::span<const uint8_t>;

inline BytesView asBytes(std::string_view text)
{
    return {reinterpret_cast<const uint8_t*>(text.data()), text.size()};
}

inline Bytes toBytes(std::string_view text)
{
    auto view = asBytes(text);
    return {view.begin(), view.end()};
}

// Allocator that overwrites every block with zeros before giving it back, so that growth and
// destruction of a secret leave no copy behind on the heap. Blocks come from OpenSSL's secure heap
// (out of crash dumps, locked against swapping; the first block makes it), else from the ordinary
// heap.
template <typename T>
struct WipingAllocator {
    using value_type = T;
    WipingAllocator() noexcept = default;
    template <typename U>
    WipingAllocator(const WipingAllocator<U>&) noexcept {}
    T* allocate(std::size_t n)
    {
        if (n > static_cast<std::size_t>(-1) / sizeof(T)) throw std::bad_array_new_length();
        // The secure heap is small (1 MiB at most): a block it cannot hold, a long transaction
        // history or a heap already full, comes from the ordinary heap and is wiped all the same.
        // Without a file and line, a refusal leaves no error in OpenSSL's queue.
        ProcessHardening::makeSecureHeap();
        void* block = CRYPTO_secure_malloc(n * sizeof(T), nullptr, 0);
        if (!block) block = CRYPTO_malloc(n * sizeof(T), nullptr, 0);
        if (!block) throw std::bad_alloc();
        return static_cast<T*>(block);
    }
    // Wipes and frees a block of either heap.
    void deallocate(T* p, std::size_t n) noexcept { OPENSSL_secure_clear_free(p, n * sizeof(T)); }
    template <typename U>
    bool operator==(const WipingAllocator<U>&) const noexcept { return true; }
};

using SecretBytes = std::vector<uint8_t, WipingAllocator<uint8_t>>;

// A secret text. Short texts live inside the string object itself (small-string storage),
// which the allocator never sees, so the destructor wipes that buffer too. There is no
// implicit conversion to std::string or std::string_view: a secret cannot slip into a log
// line or an error text by accident.
class SecretString {
public:
    using Storage = std::basic_string<char, std::char_traits<char>, WipingAllocator<char>>;

    SecretString() = default;
    explicit SecretString(std::string_view text) : text_(text.data(), text.size()) {}
    SecretString(const SecretString&) = default;
    SecretString(SecretString&& other) noexcept : text_(std::move(other.text_)) { other.wipe(); }
    SecretString& operator=(const SecretString& other)
    {
        if (this != &other) {
            wipe();
            text_ = other.text_;
        }
        return *this;
    }
    SecretString& operator=(SecretString&& other) noexcept
    {
        if (this != &other) {
            wipe();
            text_ = std::move(other.text_);
            other.wipe();
        }
        return *this;
    }
    ~SecretString() { wipe(); }

    // Deliberately named: reading the secret is an explicit act.
    std::string_view reveal() const noexcept { return text_; }
    BytesView bytes() const noexcept { return asBytes(text_); }
    std::size_t size() const noexcept { return text_.size(); }
    bool empty() const noexcept { return text_.empty(); }
    void append(std::string_view more) { text_.append(more.data(), more.size()); }

    bool operator==(const SecretString& other) const noexcept { return text_ == other.text_; }

private:
    void wipe() noexcept
    {
        OPENSSL_cleanse(text_.data(), text_.capacity());
        text_.clear();
    }
    Storage text_;
};

} // namespace kovra
