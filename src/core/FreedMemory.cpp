#include "core/FreedMemory.h"

#include <cstdlib> // names the C library, so that __GLIBC__ is known below

#if defined(__GLIBC__)
#include <malloc.h>
#endif

void ReturnFreedMemory() {
#if defined(__GLIBC__)
    // A free stretch in the middle of a heap stays resident; only the trim gives its pages back.
    malloc_trim(0);
#endif
}
