// The row routines of the encoder's kernels to NV12, as a table of function pointers: the plain rows, then
// overridden by each instruction set that the processor has. Every variant writes exactly the bytes of the
// plain rows. The table is chosen once, before main; any thread may read it.
#pragma once

#include <cstdint>
#include <vector>

struct NV12_ROWS {
    // uv[2i] = u[i], uv[2i + 1] = v[i] for i below pairs.
    void (*interleave)(const uint8_t* u, const uint8_t* v, uint8_t* uv, int pairs);
    // One row pair of YUY2 (or UYVY): width luma bytes from each row into y0 and y1 (y1 may be null, and
    // s1 may equal s0), and width chroma bytes, each the floor mean of the two rows.
    void (*yuy2)(const uint8_t* s0, const uint8_t* s1, uint8_t* y0, uint8_t* y1, uint8_t* uv, int width);
    void (*uyvy)(const uint8_t* s0, const uint8_t* s1, uint8_t* y0, uint8_t* y1, uint8_t* uv, int width);
    // One row pair of RGB32: blocks of 2x2 pixels into two luma rows and one chroma row.
    void (*rgb32)(const uint8_t* s0, const uint8_t* s1, uint8_t* y0, uint8_t* y1, uint8_t* uv, int blocks);
};

struct NV12_ROWS_VARIANT {
    const char* name;  // "plain", "sse4.1", "avx2"
    NV12_ROWS rows;
};

// The rows in use: the best variant for this processor.
extern NV12_ROWS g_Nv12Rows;

// Every variant that this processor can run, plain first.
std::vector<NV12_ROWS_VARIANT> GetNv12RowVariants();

// The plain rows, and the vector ones, which hand each row's tail to the plain rows. The vector sets are only
// built on x86.
NV12_ROWS GetPlainNv12Rows();
NV12_ROWS GetSse41Nv12Rows();
NV12_ROWS GetAvx2Nv12Rows();
