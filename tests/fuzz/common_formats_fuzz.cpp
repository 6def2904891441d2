// Arbitrary format blocks against the media-type helpers, the video-format index and the buffers: nothing may
// read or write outside a block, whatever its header claims.
#include <windows.h>

#include <dshow.h>

#include <cstdint>
#include <cstring>
#include <vector>

#include "common/baseclasses/mtype.h"
#include "common/buffer/buffer.h"
#include "common/buffer/startcode.h"
#include "common/media/guids.h"
#include "common/media/mediacheck.h"
#include "common/media/mediatype.h"
#include "common/media/videoformat.h"
#include "common/trace/names.h"

namespace {

// TakeType picks from this table with a literal 6 and from the next with a literal 8, so a change
// in either table's length needs the matching modulus changed.
const GUID* const kFormatTypes[] = {&FORMAT_VideoInfo, &FORMAT_VideoInfo2,    &FORMAT_MPEG2Video,
                                    &FORMAT_MPEGVideo, &FORMAT_KGRYVideoInfo, &FORMAT_WaveFormatEx};

const GUID kSubtypes[] = {MEDIASUBTYPE_RGB8, MEDIASUBTYPE_RGB4, MEDIASUBTYPE_RGB1, MEDIASUBTYPE_RGB32,
                          KSUBTYPE_KGRY,     KSUBTYPE_NV12,     KSUBTYPE_YUY2,     KSUBTYPE_I420};

// One type from the input: a choice byte, a length byte, then the block (in a buffer of exactly its size).
bool TakeType(const uint8_t*& data, size_t& size, AM_MEDIA_TYPE* type, std::vector<BYTE>& block)
{
    if (size < 2) {
        return false;
    }
    uint8_t choice = data[0];
    // The length byte counts pairs, so a block has an even size of up to 510 bytes unless the
    // input ends first: 44 asks for 88 bytes, but with 30 left the block gets 30.
    size_t length = data[1] * 2u;
    data += 2;
    size -= 2;
    if (length > size) {
        length = size;
    }
    block.assign(data, data + length);
    data += length;
    size -= length;
    *type = AM_MEDIA_TYPE{};
    type->majortype = MEDIATYPE_Video;
    // The remainder picks the format and the quotient the subtype, so the two vary independently.
    // A choice of 8 gives 8 % 6 = 2, FORMAT_MPEG2Video, and 8 / 6 = 1, MEDIASUBTYPE_RGB4.
    type->formattype = *kFormatTypes[choice % 6];
    type->subtype = kSubtypes[(choice / 6) % 8];
    type->cbFormat = static_cast<ULONG>(block.size());
    // The type only borrows the vector's memory. The vector must outlive it and stay unchanged,
    // and the type must not be released with FreeMediaType.
    type->pbFormat = block.empty() ? nullptr : block.data();
    return true;
}

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size)
{
    AM_MEDIA_TYPE a, b;
    std::vector<BYTE> blockA, blockB;
    if (!TakeType(data, size, &a, blockA)) {
        return 0;
    }
    if (!TakeType(data, size, &b, blockB)) {
        // With too little input for a second type, b shares a's block, which also compares a type
        // with itself.
        b = a;
    }

    GetMediaTypeText(&a);
    GetVideoFormatId(&a);
    HasGreyPalette(&a);
    HasSquarePixels(&a);
    GetBitmapInfoHeader(&a);
    int w, h, x, y, stride, imageSize;
    eVIDEOFORMAT format;
    GetVideoSizeAndAspect(&a, &w, &h, &x, &y);
    GetMediaTypeLayout(&a, &format, &w, &h, &stride, &imageSize);
    RECT source, target;
    GetVideoRects(&a, &source, &target);
    GetFrameRate(&a);
    CompareVideoFormats(&a, &b);
    MediaTypesEqual(&a, &b);
    MediaTypeMatchesPartial(&a, &b);

    CMediaType converted;
    CopyAsVideoInfo(&a, &converted, TRUE);
    // The conversion gets a CMediaType with a block of its own, since a's block belongs to a
    // vector and cannot be reallocated as a media type's.
    CMediaType second(a);
    ConvertToVideoInfo2(&second);
    GetMediaTypeText(&second);

    CheckVideoType(&a, 0x1FFF, 2);
    VIDEOINFO info;
    GetVideoInfoHeader(&a, &info, TRUE);
    VIDEOINFO2 info2;
    GetVideoInfoHeader2(&a, &info2, TRUE);
    HasCompletePalette(&a);
    CopyPalette(&b, &a);
    GetVisibleSizeAndStride(&a, &w, &h, &stride, &imageSize);
    CMediaType third(a);
    SetPictureAspect(&third, 16, 9);
    AdaptToPictureAspect(&third, &b);

    // The buffer has as many bytes as input is left, whatever picture size the header of a claims,
    // so the fill must keep to the length passed in.
    std::vector<BYTE> picture(size);
    FillBufferBlack(&a, picture.data(), static_cast<LONG>(picture.size()));

    CBuffer buffer;
    buffer.Append(data, static_cast<int>(size));
    FindStartCode(buffer.GetData(), buffer.GetSize());
    FindStartCodeTail(buffer.GetData(), buffer.GetSize());
    return 0;
}
