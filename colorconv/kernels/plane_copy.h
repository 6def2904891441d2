// Row copies shared by most kernels: whole planes, high bytes of 16-bit samples, and 8-bit samples widened to
// P010's 16-bit form. Pitches are signed; a negative pitch runs the rows towards lower addresses.
#pragma once

#include <cstdint>

// Copies `rows` rows. Equal pitches give one block move of the whole plane, padding included; otherwise each
// row copies the smaller of the two pitches.
void CopyPlaneRows(const uint8_t* source, uint8_t* destination, int rows, int sourcePitch,
                   int destinationPitch);

// destination[i] = source[2i + 1] for i below width, in every row.
void ExtractHighBytes(const uint8_t* source, uint8_t* destination, int width, int rows, int sourcePitch,
                      int destinationPitch);

// Each 8-bit sample v becomes the little-endian word (v << 8) | (v & 0xC0).
void WidenToP010(const uint8_t* source, uint8_t* destination, int width, int rows, int sourcePitch,
                 int destinationPitch);
