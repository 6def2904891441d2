// The call contract of every conversion kernel, and the parameter block that a conversion step lends its
// kernel. Kernels run on the caller's thread; one block is used by one thread at a time.
#pragma once

#include <windows.h>

#include <cstdint>

// What a step's parameter block holds.
enum eCONVERTPARAMS : int {
    CONVERT_PARAMS_EMPTY = 0,
    CONVERT_PARAMS_RGB565_TABLE = 1,  // 65,536 16-bit entries
    CONVERT_PARAMS_RGB555_TABLE = 2,  // 32,768 16-bit entries
    CONVERT_PARAMS_PALETTE = 3,       // 256 entries of blue, green, red, reserved
    CONVERT_PARAMS_TABLES = 4,        // a CONVERT_TABLE_PAIR
};

struct CONVERT_PARAMS {
    int kind = CONVERT_PARAMS_EMPTY;
    void* data = nullptr;
};

// The data of a block of kind CONVERT_PARAMS_TABLES: two grey window tables, the second optional.
struct CONVERT_TABLE_PAIR {
    BYTE* first;
    BYTE* second;
};

// Frees what the block holds; the block is then empty.
void EmptyConvertParams(CONVERT_PARAMS* params);

// Pitches are signed byte distances from one row to the next, and the pointers address the first row to be
// processed. The plane height is the number of rows from the start of one plane to the start of the next.
using CONVERT_FUNC = HRESULT (*)(const BYTE* source, BYTE* destination, int width, int height,
                                 int sourcePitch, int sourcePlaneHeight, int destinationPitch,
                                 int destinationPlaneHeight, CONVERT_PARAMS* params);
