#pragma once
// Large buffers about to be written for the first time. Each first write to a fresh page is a page
// fault, and under a hypervisor a fault costs microseconds: a 4 MB text written into a fresh buffer
// spends more on its thousand faults than on being printed. The kernel brings a range's pages in
// far faster in one call than one fault at a time.
#include <cstddef>

namespace kovra::FreshPages {

// Brings the whole pages inside [begin, begin + length) into the process, writable, leaving their
// bytes as they are. Only advice: where the kernel cannot (older than 5.14, or out of memory for
// now) the pages come one fault at a time as before. The range must be memory the caller owns.
// Returns where the whole pages end (begin when there is none), for a next call to go on from.
char* prepareForWriting(char* begin, std::size_t length) noexcept;

} // namespace kovra::FreshPages
