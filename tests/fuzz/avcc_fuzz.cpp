// The avcC writer and reader and the length-prefix conversion on arbitrary bytes, with output buffers of
// exactly the size that their callers must provide.
#include <cstddef>
#include <cstdint>
#include <vector>

#include "hevcformat/avcc.h"

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size)
{
    const int length = static_cast<int>(size);
    DetectNalStreamFormat(data, length);

    std::vector<uint8_t> out(2 * size);
    AvcCInfo info;
    info.ParseAvcC(data, data + size, out.data());
    info.LengthPrefixedToAnnexB(data, data + size, out.data());

    CAvcCBuilder builder;
    if (builder.BuildAvcC(data, length)) {
        std::vector<uint8_t> back(2 * static_cast<size_t>(builder.GetBoxSize()));
        if (info.ParseAvcC(builder.GetBox(), builder.GetBox() + builder.GetBoxSize(), back.data()) <= 0)
            __builtin_trap();  // a box of our own must read back
    }
    return 0;
}
