// The weights of mode 2, built once per geometry: knots and interpolation weights of an enlarged axis,
// coverage spans, weights and carried shares of a moderately reduced one, box spans of a strongly reduced
// one, and the product tables that turn every weighting into a lookup. Internal to the resampler.
#pragma once

#include <cstdint>

// How mode 2 treats one axis of `inputs` pixels scaled to `outputs`.
enum class FilterRegime { Interpolate, Keep, Moderate, Strong };

// An axis whose size does not change is interpolated (which copies) unless both axes are reduced or kept.
FilterRegime GetFilterRegime(int inputs, int outputs, bool reduceBoth);

// Knots of an interpolated axis: max(inputs, 2) entries. Weights per output position, in 1/1024: of the
// right pixel (columns) or of the upper row (rows). Zero weights for a one-pixel axis, which repeats its
// pixel.
void BuildInterpKnots(int outputs, int inputs, int* knots);
void BuildInterpWeightsX(int outputs, int inputs, int* weights);
void BuildInterpWeightsY(int outputs, int inputs, int* weights);

// Span ends (one per output), per-input weights and per-output carried shares (0: nothing carried) of a
// moderate reduction; span ends alone of a strong one (then `weights` and `carried` may be null).
void BuildReductionSpans(int outputs, int inputs, int halfInputs, int* spanEnds, int* weights, int* carried,
                         double ratio);

// The inputs that output k reads: first .. last; `shared` when the first is the end of the previous span,
// read with the carried share.
struct FilterSpan {
    int first;
    int last;
    bool shared;
};
FilterSpan GetFilterSpan(const int* spanEnds, const int* carried, int k);
