/*
 * Makes synthetic moving pictures, lays them out in the byte formats an encoder takes, and judges
 * an encoded stream by decoding it and measuring the difference. A picture is computed from its
 * size and index alone, so the checking side generates the expected frame again instead of keeping
 * what was encoded. The way back runs through ffmpeg in a scratch folder, whose raw output is cut
 * into planes and compared with the expected ones by PSNR. The functions share no state, and
 * failures come back as assertion results that say what differed.
 */
#include "tests/support/video.h"

#include <algorithm>
#include <cmath>
#include <cstdio>
#include <sstream>

namespace {

struct Yuv {
    uint8_t y, u, v;
};

constexpr Yuv SURROUND = {81, 90, 240};  // pure red

// Adding 0.5 before the cast, which truncates, rounds to the nearest value. The clamp must come
// before the cast, because converting a double that does not fit is undefined.
uint8_t ToByte(double value)
{
    return static_cast<uint8_t>(std::clamp(value + 0.5, 0.0, 255.0));
}

// The sum of a horizontal and a vertical wave, both drifting with the frame's index.
Bytes Waves(int width, int height, double amplitude, double stepX, double stepY, double phase)
{
    // The horizontal wave is the same in every row, so it is computed once for each column and not
    // for each pixel.
    std::vector<int> columns(width);
    for (int x = 0; x < width; ++x)
        columns[x] = static_cast<int>(amplitude * std::sin(x * stepX + phase));
    // The width is widened before the multiplication, so the product is not computed in int.
    Bytes plane(static_cast<size_t>(width) * height);
    uint8_t* out = plane.data();
    for (int y = 0; y < height; ++y) {
        // Each wave stays within the amplitude, so a sample lies within twice the amplitude of
        // 126. For luma, with 26, that is 74 to 178. An amplitude above 63 could leave the range
        // of a byte and wrap around.
        const int row = 126 + static_cast<int>(amplitude * std::sin(y * stepY + 0.61 * phase + 1));
        for (int column : columns)
            *out++ = static_cast<uint8_t>(row + column);
    }
    return plane;
}

// Takes the first width bytes of each row and skips ahead by the pitch. The width must not exceed
// the pitch, and the plane must have at least height rows.
Bytes CroppedPlane(const Bytes& plane, size_t pitch, int width, int height)
{
    Bytes result;
    for (int y = 0; y < height; ++y)
        result.insert(result.end(), &plane[y * pitch], &plane[y * pitch] + width);
    return result;
}

// Calls store(x, y, colour) for every pixel of the bitmap.
template <class Store>
void ForEachPixel(const Picture& picture, const Bitmap& bitmap, Store store)
{
    for (int y = 0; y < bitmap.height; ++y) {
        for (int x = 0; x < bitmap.width; ++x) {
            // The position inside the picture, which is negative to the left of it or above it.
            // With left = 8, column 3 gives px = -5 and gets the surrounding colour.
            const int px = x - bitmap.left;
            const int py = y - bitmap.top;
            Yuv colour = SURROUND;
            if (px >= 0 && px < picture.width && py >= 0 && py < picture.height) {
                // Four pixels share one chroma sample. In a picture 152 wide, with 76 samples to a
                // chroma row, pixel (5, 3) uses sample 1 * 76 + 2 = 78.
                const int chroma = py / 2 * picture.ChromaWidth() + px / 2;
                colour = {picture.y[py * picture.width + px], picture.u[chroma], picture.v[chroma]};
            }
            store(x, y, colour);
        }
    }
}

}  // namespace

Picture MovingPicture(int width, int height, int index)
{
    Picture picture{width, height, {}, {}, {}};
    const double phase = 0.45 * index;
    picture.y = Waves(width, height, 26, 0.071, 0.053, phase);
    // The phase is subtracted here and added for the other planes, so U drifts against Y and V.
    picture.u = Waves(picture.ChromaWidth(), picture.ChromaHeight(), 12, 0.047, 0.031, 2 - phase);
    picture.v = Waves(picture.ChromaWidth(), picture.ChromaHeight(), 14, 0.029, 0.043, 4 + phase);
    return picture;
}

Picture Cropped(const Picture& picture, int width, int height)
{
    Picture result{width, height, CroppedPlane(picture.y, picture.width, width, height), {}, {}};
    // The pitch is the source's chroma width and the size is the result's. Cropping a width of 153
    // to 152 reads rows of 77 samples and keeps 76.
    result.u = CroppedPlane(picture.u, picture.ChromaWidth(), result.ChromaWidth(), result.ChromaHeight());
    result.v = CroppedPlane(picture.v, picture.ChromaWidth(), result.ChromaWidth(), result.ChromaHeight());
    return result;
}

Bytes Pack(const Picture& picture, Layout layout, Bitmap bitmap)
{
    // The bitmap is passed by value, so the sides left at 0 can be filled in here without changing
    // the caller's.
    bitmap.width = bitmap.width ? bitmap.width : picture.width;
    bitmap.height = bitmap.height ? bitmap.height : picture.height;
    const size_t width = bitmap.width;
    const size_t pixels = width * bitmap.height;
    // Rounded up, so an odd last column or row still has chroma. A bitmap of 152 x 90 has 76 * 45
    // = 3420 samples in each chroma plane.
    const size_t chromaWidth = (width + 1) / 2;
    const size_t chromaSize = chromaWidth * ((bitmap.height + 1) / 2);

    Bytes bytes;
    switch (layout) {
    case Layout::NV12:
    case Layout::YV12:
    case Layout::I420: {
        bytes.resize(pixels + 2 * chromaSize);
        // NV12 interleaves U and V, so each advances by 2 bytes and V starts 1 byte after U. For a
        // 4 x 2 bitmap, U is at 8 and 10 and V at 9 and 11; in I420 U is at 8 and 9 and V at 10
        // and 11.
        const size_t step = layout == Layout::NV12 ? 2 : 1;
        uint8_t* u = &bytes[pixels];
        uint8_t* v = u + (layout == Layout::NV12 ? 1 : chromaSize);
        // YV12 stores the V plane first; swapping the pointers lets the same loop fill it.
        if (layout == Layout::YV12)
            std::swap(u, v);
        ForEachPixel(picture, bitmap, [&](int x, int y, Yuv colour) {
            bytes[y * width + x] = colour.y;
            // Chroma is taken from the top left pixel of each 2 x 2 block, without averaging.
            if (x % 2 == 0 && y % 2 == 0) {
                u[(y / 2 * chromaWidth + x / 2) * step] = colour.u;
                v[(y / 2 * chromaWidth + x / 2) * step] = colour.v;
            }
        });
        break;
    }
    case Layout::YUY2:
    case Layout::UYVY: {
        bytes.resize(2 * pixels);
        // The offset of luma in each pair of bytes; chroma takes the other one. Even pixels carry
        // U and odd ones V, so two pixels are Y U Y V in YUY2 and U Y V Y in UYVY.
        const int luma = layout == Layout::YUY2 ? 0 : 1;
        ForEachPixel(picture, bitmap, [&](int x, int y, Yuv colour) {
            bytes[2 * (y * width + x) + luma] = colour.y;
            bytes[2 * (y * width + x) + 1 - luma] = x % 2 ? colour.v : colour.u;
        });
        break;
    }
    case Layout::RGB32:
    case Layout::RGB32_BOTTOM_UP:
        bytes.resize(4 * pixels);
        ForEachPixel(picture, bitmap, [&](int x, int y, Yuv colour) {
            // Bottom-up bitmaps start with the last row: with a height of 90, row 0 is written as
            // row 89. The fourth byte of each pixel keeps the 0 from resize.
            uint8_t* bgr = &bytes[4 * ((layout == Layout::RGB32 ? y : bitmap.height - 1 - y) * width + x)];
            // For SURROUND, luma is 1.164383 * 65 = 75.7. Red becomes 75.7 + 178.8 = 254.4, stored
            // as 254, while green and blue come out just below 0 and are stored as 0.
            const double luma = 1.164383 * (colour.y - 16);
            bgr[0] = ToByte(luma + 2.017232 * (colour.u - 128));
            bgr[1] = ToByte(luma - 0.391762 * (colour.u - 128) - 0.812968 * (colour.v - 128));
            bgr[2] = ToByte(luma + 1.596027 * (colour.v - 128));
        });
        break;
    }
    return bytes;
}

DecodedVideo DecodeWithFfmpeg(std::span<const uint8_t> stream)
{
    const ScratchFolder folder;
    folder.Write("in.h265", stream);
    // ffprobe runs only if ffmpeg succeeded. The first program yields the pixels, the second the
    // size and type of each frame.
    const ProgramResult result = folder.Run(
        "ffmpeg -v warning -threads 2 -f hevc -i in.h265 -fps_mode passthrough -f rawvideo out.yuv && "
        "ffprobe -v error -f hevc -show_entries frame=width,height,pict_type -of csv in.h265 >frames.csv");

    DecodedVideo video;
    video.messages = result.output;
    // A program may fail without printing anything, so the status is added to keep messages from
    // being empty after a failure.
    if (result.exitStatus != 0)
        video.messages += "exit status " + std::to_string(result.exitStatus);

    const Bytes frames = folder.Read("frames.csv");
    std::istringstream lines(std::string(frames.begin(), frames.end()));
    int width = 0;
    int height = 0;
    for (std::string line; std::getline(lines, line);) {
        // NOLINTNEXTLINE(cert-err34-c): ffprobe writes the numbers, and a line that does not match is skipped
        if (char type = 0; std::sscanf(line.c_str(), "frame,%d,%d,%c", &width, &height, &type) == 3)
            video.types += type;
    }
    // Without a matching line the size is still 0 x 0, and SplitI420 would never end with frames
    // of 0 bytes.
    if (!video.types.empty())
        video.pictures = SplitI420(folder.Read("out.yuv"), width, height);
    return video;
}

std::vector<Picture> SplitI420(std::span<const uint8_t> frames, int width, int height)
{
    // Each call copies the next bytes and moves the captured span past them, so the order of the
    // calls decides which plane is read.
    const auto take = [&frames](size_t size) {
        const std::span<const uint8_t> part = frames.first(size);
        Bytes plane(part.begin(), part.end());
        frames = frames.subspan(size);
        return plane;
    };
    const size_t lumaSize = static_cast<size_t>(width) * height;
    const size_t chromaSize = static_cast<size_t>((width + 1) / 2) * ((height + 1) / 2);
    std::vector<Picture> pictures;
    // The members of a braced list are evaluated from left to right, which gives Y, U and V in
    // file order. Bytes at the end that do not fill a frame are dropped.
    while (frames.size() >= lumaSize + 2 * chromaSize)
        pictures.push_back({width, height, take(lumaSize), take(chromaSize), take(chromaSize)});
    return pictures;
}

double Psnr(std::span<const uint8_t> a, std::span<const uint8_t> b)
{
    // Planes of different sizes cannot be compared; 0 dB fails any positive minimum.
    if (a.size() != b.size())
        return 0;
    uint64_t squares = 0;
    // The bytes are promoted to int, so a negative difference does not wrap before it is squared.
    for (size_t i = 0; i < a.size(); ++i)
        squares += (a[i] - b[i]) * (a[i] - b[i]);
    // If every byte is off by one, the mean square is 1 and the result is 48.1 dB. The usual limit
    // of 35 dB allows a mean square of about 20.6.
    return 10 * std::log10(255.0 * 255.0 * static_cast<double>(a.size()) / static_cast<double>(squares));
}

testing::AssertionResult LooksLike(const Picture& actual, const Picture& expected, double minimumDb)
{
    if (actual.width != expected.width || actual.height != expected.height) {
        return testing::AssertionFailure() << "the size is " << actual.width << " x " << actual.height
                                           << ", not " << expected.width << " x " << expected.height;
    }
    const double y = Psnr(actual.y, expected.y);
    const double u = Psnr(actual.u, expected.u);
    const double v = Psnr(actual.v, expected.v);
    // The worst plane decides, so good luma cannot hide broken chroma.
    if (std::min({y, u, v}) >= minimumDb)
        return testing::AssertionSuccess();
    return testing::AssertionFailure() << "the PSNR is Y " << y << ", U " << u << ", V " << v << " dB";
}

testing::AssertionResult DecodesToMovingPictures(std::span<const uint8_t> stream, int width, int height,
                                                 int count, double minimumDb)
{
    const DecodedVideo video = DecodeWithFfmpeg(stream);
    if (!video.messages.empty())
        return testing::AssertionFailure() << "ffmpeg says: " << video.messages;
    // The loop below indexes the pictures by count, so the number has to match first.
    if (std::ssize(video.pictures) != count)
        return testing::AssertionFailure() << video.pictures.size() << " pictures instead of " << count;
    for (int i = 0; i < count; ++i) {
        // Clearing the lowest bit drops the odd column or row: 153 becomes 152, and even sizes
        // stay as they are.
        const Picture expected = Cropped(MovingPicture(width, height, i), width & ~1, height & ~1);
        if (testing::AssertionResult result = LooksLike(video.pictures[i], expected, minimumDb); !result)
            return result << " in picture " << i;
    }
    return testing::AssertionSuccess();
}
