// Where the example's pictures come from: a Y4M file of 8-bit 4:2:0 pictures, or a moving test picture. Each
// picture is handed out as I420 bytes (the Y plane, then U, then V).
#pragma once

#include <windows.h>

#include <cstdio>
#include <string>
#include <vector>

struct VideoFormat {
    UINT32 width = 0;
    UINT32 height = 0;
    UINT32 rateNumerator = 25;
    UINT32 rateDenominator = 1;
};

class PictureSource {
public:
    enum class Result { Picture, End, Error };

    PictureSource() = default;
    ~PictureSource();
    PictureSource(const PictureSource&) = delete;
    PictureSource& operator=(const PictureSource&) = delete;

    // False with a one-line reason when the file is missing or is not 8-bit 4:2:0 Y4M.
    bool OpenY4m(const std::wstring& path, std::string* problem);
    // 640 x 360 at 25 frames per second, four seconds long.
    bool OpenTestPicture();

    const VideoFormat& Format() const { return m_Format; }
    Result Next(std::vector<BYTE>* picture, std::string* problem);

private:
    Result NextTestPicture(std::vector<BYTE>* picture);

    FILE* m_File = nullptr;
    VideoFormat m_Format;
    int m_TestFrames = 0;
    int m_Index = 0;
};
