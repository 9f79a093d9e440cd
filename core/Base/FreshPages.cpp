#include "Base/FreshPages.hpp"

#include <cstdint>
#include <sys/mman.h>
#include <unistd.h>

namespace kovra::FreshPages {

char* prepareForWriting(char* begin, std::size_t length) noexcept
{
    static const auto page = static_cast<std::uintptr_t>(::sysconf(_SC_PAGESIZE));
    const auto start = reinterpret_cast<std::uintptr_t>(begin);
    // Whole pages only: madvise takes page-aligned ranges, and a page shared with memory before or
    // after the range is left to fault as usual.
    const std::uintptr_t from = (start + page - 1) / page * page;
    const std::uintptr_t to = (start + length) / page * page;
    if (from >= to) return begin;
    ::madvise(reinterpret_cast<void*>(from), to - from, MADV_POPULATE_WRITE);
    return begin + (to - start);
}

} // namespace kovra::FreshPages
