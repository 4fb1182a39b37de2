// hugepages.h - the hint that a large block of memory be backed by huge pages.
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

} // namespace velmora
