#ifndef CHEATLINES_ALLOCFAULT_H
#define CHEATLINES_ALLOCFAULT_H

// The unit tests' operator new, which can make every allocation fail with
// std::bad_alloc on each thread but the one that asks for it.

// From the call with true to the call with false, operator new throws on
// every thread but the caller's.
void FailAllocationsElsewhere(bool Fail);

#endif
