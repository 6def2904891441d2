// The conversion route table: for each pair of formats that one kernel converts, that kernel. Lookups take
// the first matching row, and the converter's two-step search tries intermediate formats in row order, so
// the order is part of the table. Read-only data; any thread.
#pragma once

#include <cstdint>

#include "colorconv/kernels/convert_func.h"
#include "common/media/videoformat.h"

struct CONVERSION_ENTRY {
    uint32_t source;       // eVIDEOFORMAT
    uint32_t destination;  // eVIDEOFORMAT
    CONVERT_FUNC kernel;
};

extern const CONVERSION_ENTRY g_ConversionTable[];
extern const int g_nConversionCount;

// 0 with the index of the first row for the pair, or 1 with -1.
int FindConversion(eVIDEOFORMAT source, eVIDEOFORMAT destination, int* row);
