// Advice for large blocks of fresh memory.
#pragma once

#include <cstddef>

namespace zephlow {

// The first touch of fresh memory costs a page fault per 4 KiB page, which
// for a large block written front to back costs more than filling it. With
// huge pages nearly all of those faults go away. Only advice: where the
// kernel says no, the pages are merely smaller.
void adviseHugePages(void *data, size_t size);

// Gives back to the system the pages wholly inside a block of memory that was
// reserved but will not be read before it is written again, and keeps them
// out of huge pages, which would map them again whole.
void releaseUnusedPages(void *data, size_t size);

// Gives the memory the allocator holds free back to the system. Freed memory
// otherwise stays with the process: after a large read whose scratch memory
// was let go, most of it would count as the process's for its whole life.
void releaseFreeMemory();

// Has every large block (256 KiB and more) mapped on its own and given back
// to the system when freed. By default the allocator raises that bound to the
// largest block freed so far, so after a large read the blocks of the next
// ones come from memory it keeps, which stays the process's. Called once at
// start, before anything large is allocated.
void returnLargeBlocks();

} // namespace zephlow
