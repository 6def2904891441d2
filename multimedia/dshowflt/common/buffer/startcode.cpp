#include "common/buffer/startcode.h"

#include <cstring>

const BYTE* FindStartCode(const BYTE* p, int n)
{
    if (!p || n < 4) {
        return nullptr;
    }
    const BYTE* end = p + n;
    const BYTE* lastFour = end - 4;
    for (const BYTE* cursor = p; end - cursor >= 4;) {
        const auto* zero = static_cast<const BYTE*>(std::memchr(cursor, 0, end - cursor));
        if (!zero || zero >= lastFour) {
            return nullptr;
        }
        if (zero[1] == 0 && zero[2] == 1) {
            return zero + 3;
        }
        cursor = zero + 1;
    }
    return nullptr;
}

const BYTE* FindStartCodeTail(const BYTE* p, int n)
{
    if (!p || n <= 0) {
        return nullptr;
    }
    const BYTE* end = p + n;
    if (n >= 3 && end[-3] == 0 && end[-2] == 0 && end[-1] == 1) {
        return end - 3;
    }
    if (n >= 2 && end[-2] == 0 && end[-1] == 0) {
        return end - 2;
    }
    return end[-1] == 0 ? end - 1 : nullptr;
}
