// The compressed output type that both host engines offer: the input's video format with the encoder's
// picture, bit rate, pixel aspect and frame time, and the codec's subtype. Free of state; any thread.
#pragma once

#include <windows.h>

#include <dshow.h>
#include <dvdmedia.h>

#include <mfxstructures.h>

#include <cstdint>

#include "common/baseclasses/mtype.h"

// pVih holds the input's format with its picture rectangles already set; it takes the encoder's crop size,
// bit rate, pixel aspect, the frame time of fps and no interlace or control flags. pType becomes compressed
// video of variable size with the subtype of the codec table for (codec, profile, variant), when it has one,
// whose FourCC also goes into biCompression ('MPEG' for MPEG-2). The caller sets the format block.
void FillOutputType(const mfxInfoMFX& mfx, double fps, uint32_t variant, VIDEOINFOHEADER2* pVih,
                    CMediaType* pType);
