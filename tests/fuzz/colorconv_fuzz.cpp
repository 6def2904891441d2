// The colour-space converter driven by arbitrary input: any pair of formats, with or without a resize and a
// letterbox, at any small size, pitch padding and plane height, with a palette or a grey window table, and
// pictures allocated to exactly the bytes their planes span. Any access outside them is a fault.
#include <cstdint>
#include <cstring>
#include <memory>
#include <random>

#include "colorconv/converter.h"
#include "tests/colorconv/image.h"

namespace {

struct Input {
    const uint8_t* data;
    size_t size;
    int Byte()
    {
        if (!size)
            return 0;
        --size;
        return *data++;
    }
};

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size)
{
    Input in{data, size};
    const auto source = static_cast<eVIDEOFORMAT>(in.Byte() % 30);
    const auto destination = static_cast<eVIDEOFORMAT>(in.Byte() % 30);
    const int flags = in.Byte();
    const BOOL resize = flags & 1;
    CColorSpaceConverter* made = nullptr;
    if (CColorSpaceConverter::Create(source, destination, resize, &made) != S_OK) {
        return 0;
    }
    const std::unique_ptr<CColorSpaceConverter> converter(made);
    const int width = 1 + in.Byte() % 40, height = 1 + in.Byte() % 24;
    int outWidth = width, outHeight = height;
    if (resize) {
        outWidth = 1 + in.Byte() % 40;
        outHeight = 1 + in.Byte() % 24;
    }
    const int padding = in.Byte();
    if (flags & 2) {
        converter->AddLetterbox(in.Byte() % 48 - 2, in.Byte() % 30 - 2);
    }
    if (flags & 4) {
        RGBQUAD palette[256];
        for (auto& entry : palette)
            entry = {static_cast<BYTE>(in.Byte()), static_cast<BYTE>(in.Byte()), 0, 0};
        converter->SetPalette(palette, in.Byte());
    }
    if (flags & 8) {
        std::vector<BYTE> table(1 + in.Byte() * 4);
        for (auto& b : table)
            b = static_cast<BYTE>(in.Byte());
        converter->SetPaletteTables(table.data(), static_cast<int>(table.size()),
                                    (flags & 16) ? table.data() : nullptr, static_cast<int>(table.size()));
    }
    std::mt19937 random(static_cast<unsigned>(in.Byte()));
    const bool bottomUp = (flags & 32) && !IsPlanarFormat(source);
    Image picture = MakeImage(source, width, height, padding & 3, (padding >> 2) & 3, bottomUp, random);
    for (size_t i = 0; i < picture.bytes.size() && in.size; ++i)
        picture.bytes[i] = static_cast<uint8_t>(in.Byte());
    Image out =
        MakeImage(destination, outWidth, outHeight, (padding >> 4) & 3, (padding >> 6) & 3, false, random);
    for (int run = 0; run < 2; ++run) {
        converter->Convert(picture.Data(), out.Data(), width, height, picture.pitch, picture.planeHeight,
                           outWidth, outHeight, out.pitch, out.planeHeight);
    }
    return 0;
}
