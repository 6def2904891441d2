// The hvcC writer and reader on arbitrary bytes, and the reader on every record that the writer makes.
#include <cstddef>
#include <cstdint>

#include "hevcformat/hvcc.h"

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size)
{
    const int length = static_cast<int>(size);
    CBuffer annexB;
    HvcCToAnnexB(data, length, &annexB);
    HvcCInfo info;
    info.ParseHvcC(data, data + size);

    CBuffer bare;
    BuildHvcC(data, length, &bare, HEVCSTREAM_HEV1);
    // A boxed record of our own must read back. (A bare one need not: the reader takes any hvcC tag in the
    // units for a box.)
    CBuffer boxed;
    if (BuildHvcC(data, length, &boxed, HEVCSTREAM_HVC1_ISO) == S_OK) {
        CBuffer back;
        if (HvcCToAnnexB(boxed.GetData(), boxed.GetSize(), &back) != S_OK)
            __builtin_trap();
    }
    return 0;
}
