// hugepages.h - hints on large blocks of memory: backed by huge pages, or given back.
#pragma once

#include <cstddef>
#include <cstdint>

#include <sys/mman.h>

namespace velmora {

/// Asks for huge pages for the whole 2 MiB pages inside a block not touched yet: a long
/// book or its line offsets then cost a few page faults instead of one per 4 KiB. Only a
/// hint; failures are ignored.
inline void advisehugepages(void *data, std::size_t size)
{
    constexpr std::uintptr_t huge = std::uintptr_t{2} << 20;
    const std::uintptr_t begin = (reinterpret_cast<std::uintptr_t>(data) + huge - 1) & ~(huge - 1);
    const std::uintptr_t end = (reinterpret_cast<std::uintptr_t>(data) + size) & ~(huge - 1);
    if (end > begin)
        ::madvise(reinterpret_cast<void *>(begin), end - begin, MADV_HUGEPAGE);
}

/// Gives the whole pages inside a block about to be freed back to the system a few MiB at a
/// time. Unmapped at once, a block of a gigabyte holds the process's memory map for about
/// 0.1 s, and every other thread that maps memory meanwhile (the GUI thread) waits; given
/// back in steps, the block is then freed at once. Only a hint; failures are ignored.
inline void releasepages(const void *data, std::size_t size)
{
    constexpr std::uintptr_t page = 4096;
    constexpr std::uintptr_t step = std::uintptr_t{8} << 20;
    std::uintptr_t begin = (reinterpret_cast<std::uintptr_t>(data) + page - 1) & ~(page - 1);
    const std::uintptr_t end = (reinterpret_cast<std::uintptr_t>(data) + size) & ~(page - 1);
    for (; begin < end; begin += step) {
        const std::uintptr_t n = end - begin < step ? end - begin : step;
        ::madvise(reinterpret_cast<void *>(begin), n, MADV_DONTNEED);
    }
}

} // namespace velmora
