#include "utils/heap_trim.h"

// Any C library header says which C library this is.
#include <cstdlib>

#if defined(__GLIBC__)
#include <malloc.h>
#endif

void trimHeap()
{
#if defined(__GLIBC__)
    malloc_trim(0);
#endif
}

void limitHeapArenas()
{
#if defined(__GLIBC__)
    mallopt(M_ARENA_MAX, 1);
    // Large blocks (a decoded picture, a reply's body) in mappings of their
    // own, returned to the system when freed. glibc otherwise raises this
    // bound to the size of each such block freed, after which pictures
    // come from the heap and leave it fragmented: the carousel's turns
    // alone grew the app by about a megabyte each.
    mallopt(M_MMAP_THRESHOLD, 128 * 1024);
#endif
}
