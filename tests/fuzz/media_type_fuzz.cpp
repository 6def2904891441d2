// The codec configuration of media types on arbitrary format blocks. The first byte chooses the format type,
// the subtype and the stream form to convert to; the rest is the format block, exactly as large as it says.
#include <windows.h>

#include <dshow.h>

#include <cstddef>
#include <cstdint>

#include "common/baseclasses/mtype.h"
#include "hevcformat/codec_config.h"
#include "hevcformat/subtypes.h"

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size)
{
    if (size < 1)
        return 0;
    const uint8_t choice = data[0];
    ++data;
    --size;

    static const GUID* const FORMATS[] = {&FORMAT_VideoInfo, &FORMAT_VideoInfo2, &FORMAT_MPEG2Video,
                                          &FORMAT_None};
    static const uint32_t FOURCCS[] = {FOURCC_h265, FOURCC_hvc1, FOURCC_HEV1, MakeFourcc('K', '2', '6', '4')};
    const GUID subtype = choice & 0x10 ? IsoMediaSubtype(FOURCCS[(choice >> 2) & 3])
                                       : FourccSubtype(FOURCCS[(choice >> 2) & 3]);

    CMediaType type(&MEDIATYPE_Video);
    type.SetSubtype(&subtype);
    type.SetFormatType(FORMATS[choice & 3]);
    if (size && !type.SetFormat(data, static_cast<ULONG>(size)))
        return 0;

    BYTE* header = nullptr;
    DWORD length = 0;
    if (SUCCEEDED(GetSequenceHeader(&type, &header, &length)) && length &&
        (header < type.Format() || header + length > type.Format() + type.FormatLength()))
        __builtin_trap();
    if (SUCCEEDED(GetCodecConfigRecord(&type, &header, &length)) && length &&
        (header < type.Format() || header + length > type.Format() + type.FormatLength()))
        __builtin_trap();
    ConvertHevcMediaType(&type, static_cast<eHEVCSTREAMKIND>((choice >> 5) % 5));
    return 0;
}
