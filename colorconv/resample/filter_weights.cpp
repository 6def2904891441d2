/*
 * Computes which inputs each output of a scaled axis reads and with what weight in 1/1024.
 * GetFilterRegime picks the treatment from the two sizes, and the matching builder fills arrays
 * that the caller provides. For an enlarged axis, knots and weights come from separate walks that
 * must add the same spacing in the same order. For a reduced one, BuildReductionSpans stores span
 * ends, and GetFilterSpan later turns two neighbouring ends and the carried share into a range of
 * inputs.
 */
#include "colorconv/resample/filter_weights.h"

#include <algorithm>
#include <memory>
#include <new>

namespace {

constexpr double kUnit = 1024.0;

// Knot positions as the repeated addition of the spacing that the weights use as well.
double KnotSpacing(int outputs, int inputs)
{
    // Lines up the first and last pixels of both sizes: 3 inputs to 5 outputs give 4 / 2 = 2, so
    // the knots are 0, 2 and 4.
    return inputs == 1 ? 1.0 : static_cast<double>(outputs - 1) / (inputs - 1);
}

template <class Weight>
void BuildInterpWeights(int outputs, int inputs, int* weights, Weight weight)
{
    if (inputs == 1) {
        std::fill(weights, weights + outputs, 0);
        return;
    }
    const double s = KnotSpacing(outputs, inputs);
    double left = 0;  // x_(j - 1)
    int c = 0;
    for (int j = 1; j < inputs; ++j) {
        // Pinned to the last output, so that rounding in the repeated addition cannot leave final
        // outputs to the zero fill below.
        const double right = j == inputs - 1 ? outputs - 1 : left + s;
        const int knot = static_cast<int>(right);
        for (; c <= knot && c < outputs; ++c) {
            weights[c] = weight(c, left, right, s);
        }
        left = right;
    }
    for (; c < outputs; ++c) {
        weights[c] = 0;
    }
}

}  // namespace

FilterRegime GetFilterRegime(int inputs, int outputs, bool reduceBoth)
{
    if (outputs > inputs) {
        return FilterRegime::Interpolate;
    }
    if (outputs == inputs) {
        return reduceBoth ? FilterRegime::Keep : FilterRegime::Interpolate;
    }
    // Integer division: from 5 inputs, 3 outputs are moderate and 2 are strong.
    // BuildReductionSpans makes the same comparison, so the two must change together.
    return outputs > inputs / 2 ? FilterRegime::Moderate : FilterRegime::Strong;
}

void BuildInterpKnots(int outputs, int inputs, int* knots)
{
    const double s = KnotSpacing(outputs, inputs);
    const int count = std::max(inputs, 2);
    double x = 0;
    knots[0] = 0;
    for (int j = 1; j < count - 1; ++j) {
        x += s;
        knots[j] = static_cast<int>(x);
    }
    knots[count - 1] = outputs - 1;
}

void BuildInterpWeightsX(int outputs, int inputs, int* weights)
{
    BuildInterpWeights(outputs, inputs, weights, [](int c, double left, double, double s) {
        return static_cast<int>((c - left) * kUnit / s);
    });
}

void BuildInterpWeightsY(int outputs, int inputs, int* weights)
{
    BuildInterpWeights(outputs, inputs, weights, [](int r, double, double right, double s) {
        return static_cast<int>((right - r) * kUnit / s);
    });
}

void BuildReductionSpans(int outputs, int inputs, int halfInputs, int* spanEnds, int* weights, int* carried,
                         double ratio)
{
    std::fill(spanEnds, spanEnds + outputs, 0);
    if (outputs > halfInputs) {
        std::fill(weights, weights + inputs, 0);
        std::fill(carried, carried + outputs, 0);
        const double x = ratio;  // outputs / inputs
        double acc = 0, d = 0, carry = 0;
        int k = 0;
        // For 5 inputs to 3 outputs x is 0.6: input 0 weighs 614, input 1 completes span 0 with
        // 409, and its remaining 0.2 becomes carried[1] = 204. The index stays on a split input
        // for one more pass, which books that share.
        for (int i = 0; i < inputs;) {
            if (carry != 0) {
                if (k < outputs) {
                    carried[k] = static_cast<int>(carry * kUnit);
                }
                acc = carry;
                d = acc;
                carry = 0;
                ++i;
                continue;
            }
            acc += x;
            if (acc < 1) {
                weights[i] = static_cast<int>(x * kUnit);
                d = acc;
                ++i;
                continue;
            }
            if (k < outputs) {
                spanEnds[k] = i;
            }
            weights[i] = static_cast<int>((1 - d) * kUnit);
            if (static_cast<int>(acc * 10000) == 10000) {
                ++i;  // a whole pixel within 1/10,000: nothing carried
            } else {
                carry = x - (1 - d);
            }
            ++k;
            acc = 0;
        }
    } else {
        const double r = ratio;  // inputs / outputs
        // For 7 inputs to 3 outputs r is 2.33 and the ends are 1, 3 and 6.
        double b = r;
        for (int k = 0; k < outputs - 1; ++k) {
            spanEnds[k] = std::clamp(static_cast<int>(b - 1), 0, inputs - 1);
            b += r;
        }
    }
    spanEnds[outputs - 1] = inputs - 1;
}

FilterSpan GetFilterSpan(const int* spanEnds, const int* carried, int k)
{
    FilterSpan span{0, spanEnds[k], false};
    if (k > 0) {
        if (carried && carried[k] != 0) {
            span.first = spanEnds[k - 1];
            span.shared = true;
        } else {
            span.first = spanEnds[k - 1] + 1;
        }
    }
    if (span.first > span.last) {  // only where rounding left a span empty
        span.first = span.last;
        span.shared = false;
    }
    return span;
}
