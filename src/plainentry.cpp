/*
 * Hands plain-entry parsing to the kernel behind ActiveKernel, which must be set first.
 */
#include "plainentry.h"

#include "kernels.h"

PlainEntryResult ParsePlainEntry(const char *Raw, std::size_t Length, std::size_t *Used) {
  return ActiveKernel->ParsePlainEntry(Raw, Length, Used);
}
