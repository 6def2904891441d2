// Walking Annex B data unit by unit. Any thread.
#pragma once

#include <windows.h>

#include "common/buffer/startcode.h"

namespace hevc {

// The first byte of the start code in front of `found`, a unit that FindStartCode found: a zero in front of
// its 00 00 01 makes it a 4-byte code. rangeBegin is the first byte that may belong to it.
inline const BYTE* StartCodeBegin(const BYTE* found, const BYTE* rangeBegin)
{
    return found - 4 >= rangeBegin && found[-4] == 0 ? found - 4 : found - 3;
}

// nal_unit_type of the unit whose header starts at p (7.3.1.2); a set forbidden_zero_bit gives a value above
// 63 that matches no type.
inline int NalUnitType(const BYTE* p)
{
    return p[0] >> 1;
}

// The unit that starts at `unit` runs to the next start code or to `end`. Returns where it ends, and where
// the next unit starts (null when none follows).
inline const BYTE* FindUnitEnd(const BYTE* unit, const BYTE* end, const BYTE** next)
{
    const BYTE* found =
        unit + 1 < end ? FindStartCode(unit + 1, static_cast<int>(end - (unit + 1))) : nullptr;
    *next = found;
    return found ? StartCodeBegin(found, unit + 1) : end;
}

}  // namespace hevc
