/*
 * Tells whether a FourCC or a media subtype GUID names H.265 video, and builds the ISO form of a
 * subtype. The GUID tests all go through one matcher, which tries each listed code in its FourCC
 * form and, if asked, its ISO form; a null subtype matches nothing.
 */
#include "hevcformat/subtypes.h"

#include <algorithm>
#include <cstring>
#include <initializer_list>

namespace {

bool SameGuid(const GUID& a, const GUID& b)
{
    return memcmp(&a, &b, sizeof(GUID)) == 0;
}

// Whether the subtype is one of the FourCCs in either form.
bool IsSubtypeOf(const GUID* subtype, std::initializer_list<uint32_t> fourccs, bool isoForm)
{
    if (!subtype)
        return false;
    return std::ranges::any_of(fourccs, [&](uint32_t fourcc) {
        return SameGuid(*subtype, FourccSubtype(fourcc)) ||
               (isoForm && SameGuid(*subtype, IsoMediaSubtype(fourcc)));
    });
}

}  // namespace

GUID IsoMediaSubtype(uint32_t fourcc)
{
    // Windows stores the two 16-bit fields low byte first, so they lie in memory as "IS" and "OM",
    // which the last eight bytes complete.
    return GUID{fourcc, 0x5349, 0x4D4F, {'E', 'D', 'I', 'A', 'T', 'Y', 'P', 'E'}};
}

BOOL IsMp4HevcFourCC(uint32_t fourcc)
{
    return fourcc == FOURCC_hvc1 || fourcc == FOURCC_HVC1 || fourcc == FOURCC_hev1 || fourcc == FOURCC_HEV1;
}

BOOL IsH265FourCC(uint32_t fourcc)
{
    return fourcc == FOURCC_H265 || fourcc == FOURCC_h265;
}

BOOL IsMp4HevcSubtype(const GUID* subtype)
{
    return IsSubtypeOf(subtype, {FOURCC_hvc1, FOURCC_HVC1, FOURCC_hev1, FOURCC_HEV1}, true);
}

BOOL IsHev1Subtype(const GUID* subtype)
{
    return IsSubtypeOf(subtype, {FOURCC_hev1, FOURCC_HEV1}, true);
}

BOOL IsH265Subtype(const GUID* subtype)
{
    return IsSubtypeOf(subtype, {FOURCC_h265, FOURCC_H265}, false);
}
