// Splitting interleaved chroma planes into two planes and merging them back: the resampler scales each
// chroma component as a plane of its own, and the NV12 and P010 kernels to three-plane 4:2:0 split whole
// pictures. Plain row loops; counts and rows of 0 or less do nothing.
#pragma once

#include <windows.h>

#include <cstdint>

void SplitInterleavedPlane8(const uint8_t* source, uint8_t* planeA, uint8_t* planeB, int count, int rows,
                            int sourcePitch, int destinationPitch);
void SplitInterleavedPlane16(const uint8_t* source, uint8_t* planeA, uint8_t* planeB, int count, int rows,
                             int sourcePitch, int destinationPitch);
void MergePlanes8(const uint8_t* planeA, const uint8_t* planeB, uint8_t* destination, int count, int rows,
                  int planePitch, int destinationPitch);
void MergePlanes16(const uint8_t* planeA, const uint8_t* planeB, uint8_t* destination, int count, int rows,
                   int planePitch, int destinationPitch);

// A whole NV12 (or P010) picture into luma and two chroma planes of half the destination pitch, A taking
// the first sample of each pair.
HRESULT SplitNV12ToPlanar420(const uint8_t* source, uint8_t* luma, uint8_t* planeA, uint8_t* planeB,
                             int width, int height, int sourcePitch, int sourcePlaneHeight,
                             int destinationPitch);
HRESULT ConvertP010ToPlanar420(const uint8_t* source, uint8_t* luma, uint8_t* planeA, uint8_t* planeB,
                               int width, int height, int sourcePitch, int sourcePlaneHeight,
                               int destinationPitch);

// Rows first .. end - 1 of an NV12 picture, x bytes into each row, into a compact NV12 picture; at most
// rowLimit rows, and never past the source's luma plane.
void CopyNV12Band(int x, uint8_t* destination, int sourcePitch, int sourcePlaneHeight, const uint8_t* source,
                  int first, int unused, int end, int destinationPitch, int rowLimit);

// The U and V bytes of YUY2 rows.
void SplitYUY2Chroma(const uint8_t* source, uint8_t* u, uint8_t* v, int count, int rows, int sourcePitch,
                     int destinationPitch);
