// The call contract of every conversion kernel, and the parameter block that a conversion step lends its
// kernel. Kernels run on the caller's thread; one block is used by one thread at a time.
#pragma once

#include <windows.h>

#include <cstddef>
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

// The grey window table, the first of a CONVERT_TABLE_PAIR, that the KGRY12 and KGRY16 kernels read: a
// header of little-endian 32-bit fields, then 65,536 colour entries. A table may stand at any address, so the
// kernels copy the header out before they read it.
struct GREY_WINDOW_HEADER {
    BYTE reserved0[48];
    int32_t headerSize;  // the table counts only from 96 on
    BYTE reserved1[28];
    int32_t colourLookup;  // not 0: windowed values index the entries; 0: they are scaled to 0..255
    BYTE reserved2[4];
    int32_t windowLowBit;   // negative: 0
    int32_t windowHighBit;  // negative: the source's top bit
    BYTE reserved3[32];
    int32_t flags;  // GREY_WINDOW_IN_USE must be set
    BYTE reserved4[12];
};
struct GREY_WINDOW_TABLE {
    GREY_WINDOW_HEADER header;
    RGBQUAD entries[65536];
};
inline constexpr int32_t GREY_WINDOW_IN_USE = 4;
static_assert(offsetof(GREY_WINDOW_HEADER, headerSize) == 48 &&
              offsetof(GREY_WINDOW_HEADER, colourLookup) == 80 &&
              offsetof(GREY_WINDOW_HEADER, windowLowBit) == 88 &&
              offsetof(GREY_WINDOW_HEADER, windowHighBit) == 92 &&
              offsetof(GREY_WINDOW_HEADER, flags) == 128);
static_assert(offsetof(GREY_WINDOW_TABLE, entries) == 144 && sizeof(GREY_WINDOW_TABLE) == 262288);

// Frees what the block holds; the block is then empty.
void EmptyConvertParams(CONVERT_PARAMS* params);

// Pitches are signed byte distances from one row to the next, and the pointers address the first row to be
// processed. The plane height is the number of rows from the start of one plane to the start of the next.
using CONVERT_FUNC = HRESULT (*)(const BYTE* source, BYTE* destination, int width, int height,
                                 int sourcePitch, int sourcePlaneHeight, int destinationPitch,
                                 int destinationPlaneHeight, CONVERT_PARAMS* params);
