/*
 * Supplies pictures one by one as I420 bytes, read from a Y4M stream or computed on the spot. An
 * open function runs first and fills m_Format, from which the byte count of a picture follows.
 * Next reads from m_File when it is set and otherwise computes a picture, in both cases resizing
 * the caller's vector to one whole picture. If nothing was opened, m_TestFrames is 0 and Next
 * reports End at once.
 */
#include "examples/encode/y4m_reader.h"

#include <cmath>
#include <cstring>

namespace {

constexpr int TEST_WIDTH = 640;
constexpr int TEST_HEIGHT = 360;
constexpr int TEST_FRAMES = 100;
constexpr UINT32 MAX_SIDE = 8192;

// The chroma sides round up, so an odd size keeps its last column and row: 17 x 17 gives 289 + 2 *
// 81 = 451 bytes.
size_t PictureBytes(const VideoFormat& f)
{
    const size_t chroma = static_cast<size_t>((f.width + 1) / 2) * ((f.height + 1) / 2);
    return static_cast<size_t>(f.width) * f.height + 2 * chroma;
}

}  // namespace

PictureSource::~PictureSource()
{
    // A computed source has no file, and fclose must not be given null. OpenY4m leaves the file
    // open when it rejects the header, so it is closed here in that case too.
    if (m_File) {
        std::fclose(m_File);
    }
}

bool PictureSource::OpenY4m(const std::wstring& path, std::string* problem)
{
    m_File = _wfopen(path.c_str(), L"rb");
    if (!m_File) {
        *problem = "cannot open the input file";
        return false;
    }
    // The header is one line: "YUV4MPEG2" and parameters, each a letter and a value.
    char line[512] = {};
    if (!std::fgets(line, sizeof(line), m_File) || std::strncmp(line, "YUV4MPEG2 ", 10) != 0) {
        *problem = "the input is not a Y4M file";
        return false;
    }
    // strtok overwrites the separators in line and remembers its place between calls. A parameter
    // that is absent keeps the default from VideoFormat.
    for (char* token = std::strtok(line + 10, " \n"); token; token = std::strtok(nullptr, " \n")) {
        switch (token[0]) {
        // Text without digits gives 0, which the size check after the loop refuses, as it does a
        // missing W or H.
        case 'W': m_Format.width = static_cast<UINT32>(std::strtoul(token + 1, nullptr, 10)); break;
        case 'H': m_Format.height = static_cast<UINT32>(std::strtoul(token + 1, nullptr, 10)); break;
        case 'F':
            if (std::sscanf(token + 1, "%u:%u", &m_Format.rateNumerator, &m_Format.rateDenominator) != 2 ||
                !m_Format.rateNumerator || !m_Format.rateDenominator) {
                *problem = "the input's frame rate is not usable";
                return false;
            }
            break;
        case 'I':
            if (token[1] != 'p' && token[1] != '?') {
                *problem = "interlaced input is not supported";
                return false;
            }
            break;
        case 'C':
            // 420jpeg and 420mpeg2 pass; 420p9, 420p10 and 420p12 are caught by the two searches,
            // since their samples take more than a byte.
            if (std::strncmp(token + 1, "420", 3) != 0 || std::strstr(token, "p1") ||
                std::strstr(token, "p9")) {
                *problem = std::string("only 8-bit 4:2:0 input is supported, not C") + (token + 1);
                return false;
            }
            break;
        default: break;
        }
    }
    // Checked after the loop because the parameters may come in any order.
    if (m_Format.width < 16 || m_Format.height < 16 || m_Format.width > MAX_SIDE ||
        m_Format.height > MAX_SIDE) {
        *problem = "the input's picture size is not supported";
        return false;
    }
    return true;
}

bool PictureSource::OpenTestPicture()
{
    m_Format = {TEST_WIDTH, TEST_HEIGHT, 25, 1};
    m_TestFrames = TEST_FRAMES;
    return true;
}

PictureSource::Result PictureSource::Next(std::vector<BYTE>* picture, std::string* problem)
{
    if (!m_File) {
        return NextTestPicture(picture);
    }
    char line[128] = {};
    // Null here means that no byte follows the last picture, the normal end of the stream.
    if (!std::fgets(line, sizeof(line), m_File)) {
        return Result::End;
    }
    // The comparison covers five characters, so parameters behind FRAME are accepted and ignored.
    if (std::strncmp(line, "FRAME", 5) != 0) {
        *problem = "the input is damaged: a frame header is missing";
        return Result::Error;
    }
    picture->resize(PictureBytes(m_Format));
    if (std::fread(picture->data(), 1, picture->size(), m_File) != picture->size()) {
        *problem = "the input is truncated: its last frame is incomplete";
        return Result::Error;
    }
    ++m_Index;
    return Result::Picture;
}

// Soft colour bands that drift to the right, and a bright bar that falls: every frame differs.
PictureSource::Result PictureSource::NextTestPicture(std::vector<BYTE>* picture)
{
    if (m_Index >= m_TestFrames) {
        return Result::End;
    }
    const int w = static_cast<int>(m_Format.width), h = static_cast<int>(m_Format.height);
    picture->resize(PictureBytes(m_Format));
    BYTE* y = picture->data();
    BYTE* u = y + w * h;
    // The planes are placed with w / 2 and h / 2, which matches PictureBytes as long as the test
    // width and height are even.
    BYTE* v = u + (w / 2) * (h / 2);
    // The bar falls four rows per picture and wraps at the bottom: with 360 rows, picture 90 has
    // it at row 0 again.
    const int bar = (m_Index * 4) % h;
    for (int row = 0; row < h; ++row) {
        for (int col = 0; col < w; ++col) {
            const double wave = std::sin((col + 3 * m_Index) / 40.0) * std::cos(row / 30.0);
            // The wave lies between -1 and 1, so the background stays within 30 to 190 and needs
            // no clamping before the cast; the bar covers up to 11 rows.
            y[row * w + col] = static_cast<BYTE>(std::abs(row - bar) < 6 ? 235 : 110 + 80 * wave);
        }
    }
    for (int row = 0; row < h / 2; ++row) {
        for (int col = 0; col < w / 2; ++col) {
            u[row * (w / 2) + col] = static_cast<BYTE>(128 + 60 * std::sin((2 * col + m_Index) / 50.0));
            v[row * (w / 2) + col] = static_cast<BYTE>(128 + 60 * std::cos((2 * row - m_Index) / 35.0));
        }
    }
    ++m_Index;
    return Result::Picture;
}
