#include "common/MallocArenas.h"

#include <cstdlib>

#if defined(__GLIBC__)
#include <malloc.h>
#endif

void boundMallocArenas()
{
#if defined(__GLIBC__)
    if (!std::getenv("MALLOC_ARENA_MAX")) // whoever set it knows better
        mallopt(M_ARENA_MAX, 2);
#endif
}
