// The per-axis rules of modes 0 and 1, written apart from the resampler, for the tests that model it.
#pragma once

#include <cstdint>
#include <vector>

// Mode 0: output x is input floor(x S / D).
template <class T>
std::vector<T> NearestAxis(const std::vector<T>& in, int outputs)
{
    std::vector<T> out;
    out.reserve(outputs);
    for (int x = 0; x < outputs; ++x) {
        out.push_back(in[static_cast<long long>(x) * in.size() / outputs]);
    }
    return out;
}

// Mode 1: enlarged or kept, the mean of i and i + 1 in the second half of the gap and the last input last;
// reduced, input floor(x S / D).
template <class T, class Mean>
std::vector<T> SteppingAxis(const std::vector<T>& in, int outputs, Mean mean)
{
    const int inputs = static_cast<int>(in.size());
    const bool reduced = outputs < inputs;
    std::vector<T> out;
    for (int x = 0; x < outputs; ++x) {
        const long long i = static_cast<long long>(x) * inputs / outputs;
        const long long r = static_cast<long long>(x) * inputs % outputs;
        if (!reduced && x == outputs - 1) {
            out.push_back(in[inputs - 1]);
        } else if (!reduced && r >= outputs / 2) {
            out.push_back(mean(in[i], in[std::min<long long>(i + 1, inputs - 1)]));
        } else {
            out.push_back(in[i]);
        }
    }
    return out;
}

template <class T>
std::vector<std::vector<T>> Transposed(const std::vector<std::vector<T>>& image)
{
    std::vector<std::vector<T>> t(image.empty() ? 0 : image[0].size());
    for (const auto& row : image) {
        for (size_t i = 0; i < row.size(); ++i) {
            t[i].push_back(row[i]);
        }
    }
    return t;
}

inline long long HalfMean(long long a, long long b)
{
    return (a + b) >> 1;
}
inline long long BytewiseMean(long long a, long long b, int bytes)
{
    long long m = 0;
    for (int k = 0; k < bytes; ++k) {
        m |= HalfMean((a >> (8 * k)) & 255, (b >> (8 * k)) & 255) << (8 * k);
    }
    return m;
}
