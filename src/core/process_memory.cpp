/*
 * Raises two glibc malloc limits through mallopt, and does nothing with other C libraries.
 */
#include "process_memory.h"

#if defined(__GLIBC__)
#include <malloc.h>
#endif

namespace ProcessMemory {

void keepFreedMemory()
{
#if defined(__GLIBC__)
    constexpr int mmapThreshold = 4 * 1024 * 1024;
    constexpr int trimThreshold = 64 * 1024 * 1024;
    // Setting either limit also stops glibc from adjusting the mmap threshold by itself.
    mallopt(M_MMAP_THRESHOLD, mmapThreshold);
    mallopt(M_TRIM_THRESHOLD, trimThreshold);
#endif
}

} // namespace ProcessMemory
