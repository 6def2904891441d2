// Pictures to encode, and the means to judge what comes back: other people's decoders and PSNR.
#pragma once

#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "tests/support/host.h"

// An 8-bit 4:2:0 picture in three tight planes. Chroma sides are rounded up.
struct Picture {
    int width = 0;
    int height = 0;
    Bytes y, u, v;

    int ChromaWidth() const { return (width + 1) / 2; }
    int ChromaHeight() const { return (height + 1) / 2; }
};

// Frame `index` of a smooth, moving scene whose colours all exist in RGB. It differs from its neighbours,
// from its mirror images and from itself with the chroma planes swapped.
Picture MovingPicture(int width, int height, int index);

// The top left corner of a picture.
Picture Cropped(const Picture& picture, int width, int height);

enum class Layout { NV12, YV12, I420, YUY2, UYVY, RGB32, RGB32_BOTTOM_UP };

// Where a picture lies in a larger bitmap, in pixels. Sides of 0 are the picture's own.
struct Bitmap {
    int width = 0;
    int height = 0;
    int left = 0;
    int top = 0;
};

// The bytes of a bitmap that holds the picture, with a glaring colour around it. RGB follows BT.601, from
// studio range to full range.
Bytes Pack(const Picture& picture, Layout layout, Bitmap bitmap = {});

struct DecodedVideo {
    std::vector<Picture> pictures;  // in display order
    std::string types;              // 'I', 'P' or 'B' for each picture
    std::string messages;           // the decoder's warnings and errors; empty for a clean stream
};

// Decodes an Annex B H.265 stream of one picture size with ffmpeg.
DecodedVideo DecodeWithFfmpeg(std::span<const uint8_t> stream);

// Cuts raw I420 frames into pictures.
std::vector<Picture> SplitI420(std::span<const uint8_t> frames, int width, int height);

// In dB; infinite for equal planes.
double Psnr(std::span<const uint8_t> a, std::span<const uint8_t> b);

// Whether the sizes agree and each of the three planes reaches the PSNR.
testing::AssertionResult LooksLike(const Picture& actual, const Picture& expected, double minimumDb = 35);

// Whether the stream decodes without a warning to exactly the frames 0 to count - 1 of the moving scene. The
// last column or row of an odd size is not expected back.
testing::AssertionResult DecodesToMovingPictures(std::span<const uint8_t> stream, int width, int height,
                                                 int count, double minimumDb = 35);
