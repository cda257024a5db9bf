#ifndef CHEATLINES_ALLOCFAULT_H
#define CHEATLINES_ALLOCFAULT_H

// The unit tests' operator new, which can make allocations fail with
// std::bad_alloc, as a system that has run out of memory does.

// From this call on, the first Count allocations succeed and every later one
// throws; with a negative Count, all succeed again.
void FailAllocationsAfter(long Count);

#endif
