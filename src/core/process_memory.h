#pragma once

// How the process's allocator keeps the memory it frees. A synchronisation
// builds and frees the same few megabytes of rows batch after batch: by
// default the C library hands blocks above 128 KB back to the system as
// soon as they are freed, and trims the heap's free end, so the next batch
// takes fresh pages from the system, one page fault each (a third of the
// download's system time). Called once at start-up, before the first large
// allocation; nothing where the C library has no such settings.
namespace ProcessMemory {

// Blocks up to 4 MB come from the heap and go back to it; the heap keeps up
// to 64 MB free at its end. What the process uses at its peak is unchanged.
void keepFreedMemory();

} // namespace ProcessMemory
