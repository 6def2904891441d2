// The parameter sets that the scripted runtime is told to write in front of every key frame: a VPS, an SPS
// and a PPS unit, as a real runtime writes them.
#pragma once

#include <mfxdefs.h>

#include <vector>

inline const std::vector<mfxU8> PARAMETER_SETS = {0,    0,    0,    1, 0x40, 0x01, 0x0C, 0,    0,    0,   1,
                                                  0x42, 0x01, 0x01, 0, 0,    0,    1,    0x44, 0x01, 0xC1};
