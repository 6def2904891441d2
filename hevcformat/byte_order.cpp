/*
 * Slides a 32-bit window over the bytes one at a time, so a tag is found at any alignment.
 */
#include "hevcformat/byte_order.h"

const BYTE* FindTag(const BYTE* first, const BYTE* end, uint32_t tag)
{
    if (!first || !end || end - first < 4)
        return nullptr;
    uint32_t window = 0;
    for (const BYTE* p = first; p < end; ++p) {
        window = window << 8 | *p;
        if (p - first >= 3 && window == tag)
            return p - 3;
    }
    return nullptr;
}
