// The parameter-set parser and the slice classification on arbitrary bytes.
#include <cstddef>
#include <cstdint>
#include <vector>

#include "hevcformat/mini_parser.h"

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size)
{
    const int length = static_cast<int>(size);
    CMiniParserH265 parser;
    PictureInfo info;
    parser.ParseParameterSets(&info, data, length);
    parser.GetAccessUnitFrameType(data, length);
    parser.GetSliceFrameType(data, length);
    parser.IsFirstSliceInPicture(data, length);
    parser.ParseVps(data, length);
    parser.ParseSps(data, length);
    parser.ParsePps(data, length);

    // Fed in two pieces, cut where the first byte says.
    CMiniParserH265 incremental;
    const size_t cut = size ? data[0] % (size + 1) : 0;
    incremental.Parse(data, static_cast<int>(cut));
    incremental.Parse(data + cut, static_cast<int>(size - cut));
    return 0;
}
