// MulDiv's arithmetic without the Win32 call: a × b / c in 64 bits, rounded half away from zero; -1 for c = 0
// or a result outside 32 bits.
#pragma once

inline int KMulDiv(int a, int b, int c)
{
    if (c == 0) {
        return -1;
    }
    long long product = static_cast<long long>(a) * b;
    bool negative = (product < 0) != (c < 0);
    unsigned long long magnitude = product < 0 ? 0ull - static_cast<unsigned long long>(product) : product;
    unsigned long long divisor =
        c < 0 ? 0ull - static_cast<unsigned long long>(static_cast<long long>(c)) : c;
    unsigned long long quotient = (magnitude + divisor / 2) / divisor;
    if (quotient > 0x7FFFFFFFull + (negative ? 1 : 0)) {
        return -1;
    }
    return negative ? static_cast<int>(0LL - static_cast<long long>(quotient)) : static_cast<int>(quotient);
}
