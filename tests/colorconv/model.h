// A slow per-pixel model of every conversion kernel, written from the rules of each route and apart from
// the kernels' row templates: it addresses every sample by its own formula and computes every value from
// the colour formulas directly.
#pragma once

#include "tests/colorconv/image.h"

// Writes into `out` what the kernel of the route from in.format to out.format writes, and leaves every other
// byte as it is. False when the model has no rule for the pair. `fast` is whether the kernels use their fast
// RGB24 rows.
// `palette` (256 entries, or null) is the step's palette; `greyTable` (or null) its first grey window table
// and `secondTable` its second.
bool ModelConversion(const Image& in, Image& out, bool fast, const RGBQUAD* palette = nullptr,
                     const uint8_t* greyTable = nullptr, const uint8_t* secondTable = nullptr);
