// The Annex B start-code search. Any thread.
#pragma once

#include <windows.h>

// The byte after the first 00 00 01 in the n bytes at p, found only when at least two bytes of the range
// follow it; null otherwise and for fewer than 4 bytes.
const BYTE* FindStartCode(const BYTE* p, int n);
// The same for a start code that at least `following` bytes of the range follow, from the byte after it on.
const BYTE* FindStartCodeFollowedBy(const BYTE* p, int n, int following);
inline BYTE* FindStartCode(BYTE* p, int n)
{
    return const_cast<BYTE*>(FindStartCode(static_cast<const BYTE*>(p), n));
}

// Where a start code, complete or cut short, ends the range: the first byte of a final 00 00 01, 00 00 or 00.
const BYTE* FindStartCodeTail(const BYTE* p, int n);
