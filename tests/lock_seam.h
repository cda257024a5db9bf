#ifndef CHEATLINES_LOCK_SEAM_H
#define CHEATLINES_LOCK_SEAM_H

// The lock step of the output's open, as lock_seam.cpp links it into the
// tests of a lock that fails or of a name that moves away: the system's
// lock, then, when set, LockVerdict with the output's path and whether the
// lock was taken, whose answer the open goes on with.
extern bool (*LockVerdict)(const char *Path, bool Locked);

#endif
