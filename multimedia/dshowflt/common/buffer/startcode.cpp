#include "common/buffer/startcode.h"

#include <cstring>

const BYTE* FindStartCode(const BYTE* p, int n)
{
    return FindStartCodeFollowedBy(p, n, 2);
}

const BYTE* FindStartCodeFollowedBy(const BYTE* p, int n, int following)
{
    if (!p || following < 0 || n < 3 + following) {
        return nullptr;
    }
    const BYTE* end = p + n;
    // The zero that begins a start code must lie before these last bytes.
    const BYTE* tooLate = end - 2 - following;
    for (const BYTE* cursor = p; cursor < tooLate;) {
        const auto* zero = static_cast<const BYTE*>(std::memchr(cursor, 0, tooLate - cursor));
        if (!zero) {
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
