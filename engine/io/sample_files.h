// File sources and sinks for SDK surfaces and bitstreams: a raw YUV reader and writer, a bitstream writer
// with an optional second (duplicate) file, a bitstream reader, and an H.264 reader that hands out one frame
// at a time. Files are opened by wide-character name as buffered byte streams. One thread at a time per
// object.
#pragma once

#include <windows.h>

#include <mfxstructures.h>

#include <cstdio>
#include <memory>
#include <string>
#include <vector>

// The file of a single-view stream, or one file per view.
class CViewFiles {
public:
    CViewFiles() = default;
    ~CViewFiles() { Close(); }
    CViewFiles(const CViewFiles&) = delete;
    CViewFiles& operator=(const CViewFiles&) = delete;

    void Close();
    // MFX_ERR_NULL_PTR at the first file that does not open; none stays open then.
    mfxStatus Open(const std::vector<std::wstring>& names, bool write);
    // The file of the view (the only file without views); null for a view that has none.
    FILE* Get(mfxU16 viewId, bool multiView) const;
    mfxU32 Count() const { return static_cast<mfxU32>(m_Files.size()); }

private:
    std::vector<FILE*> m_Files;
};

class CSmplYUVReader {
public:
    CSmplYUVReader() = default;
    virtual ~CSmplYUVReader();
    CSmplYUVReader(const CSmplYUVReader&) = delete;
    CSmplYUVReader& operator=(const CSmplYUVReader&) = delete;

    virtual void Close();
    // More than one view: one file per view, from `viewFiles`, which must name exactly numViews (at least 2).
    virtual mfxStatus Init(const wchar_t* fileName, mfxU32 colorFormat, mfxU32 numViews = 1,
                           const std::vector<std::wstring>& viewFiles = {});
    // One frame of the file's colour format into an NV12 or YV12 surface, at its crop rectangle.
    virtual mfxStatus LoadNextFrame(mfxFrameSurface1* pSurface);

protected:
    mfxU32 m_ColorFormat = MFX_FOURCC_YV12;
    CViewFiles m_Files;
    bool m_bInited = false;
    bool m_bIsMultiView = false;
};

class CSmplBitstreamWriter {
public:
    CSmplBitstreamWriter() = default;
    virtual ~CSmplBitstreamWriter();
    CSmplBitstreamWriter(const CSmplBitstreamWriter&) = delete;
    CSmplBitstreamWriter& operator=(const CSmplBitstreamWriter&) = delete;

    virtual mfxStatus Init(const wchar_t* fileName);
    // Writes the bitstream's data and empties it; with report, prints the frame count now and then.
    virtual mfxStatus WriteNextFrame(mfxBitstream* pBS, BOOL report = TRUE);
    virtual void Close();

protected:
    FILE* m_fSource = nullptr;
    bool m_bInited = false;
    mfxU32 m_nProcessedFramesNum = 0;
};

// A writer that also writes every frame to a duplicate file, its own or one shared with another writer. Close
// and Init leave the duplicate file alone; it is closed when the last writer that uses it lets it go.
class CSmplBitstreamDuplicateWriter : public CSmplBitstreamWriter {
public:
    CSmplBitstreamDuplicateWriter() = default;
    ~CSmplBitstreamDuplicateWriter() override;

    mfxStatus Init(const wchar_t* fileName) override;
    mfxStatus WriteNextFrame(mfxBitstream* pBS, BOOL report = TRUE) override;
    virtual mfxStatus InitDuplicate(const wchar_t* fileName);
    virtual mfxStatus JoinDuplicate(CSmplBitstreamDuplicateWriter* pOther);

protected:
    std::shared_ptr<FILE> m_fDuplicate;
    bool m_bJoined = false;
};

class CSmplBitstreamReader {
public:
    CSmplBitstreamReader() = default;
    virtual ~CSmplBitstreamReader();
    CSmplBitstreamReader(const CSmplBitstreamReader&) = delete;
    CSmplBitstreamReader& operator=(const CSmplBitstreamReader&) = delete;

    virtual void Reset();
    virtual void Close();
    virtual mfxStatus Init(const wchar_t* fileName);
    // Moves the unread data to the front of the buffer and fills the rest from the file.
    virtual mfxStatus ReadNextFrame(mfxBitstream* pBS);
    // Until the data holds one whole JPEG picture (two start-of-image markers).
    mfxStatus ReadNextJpegFrame(mfxBitstream* pBS);

protected:
    FILE* m_fSource = nullptr;
    bool m_bInited = false;
};

class CH264FrameReader : public CSmplBitstreamReader {
public:
    CH264FrameReader() = default;
    ~CH264FrameReader() override;

    // Hands out the data up to the end of the next frame's slices.
    mfxStatus ReadNextFrame(mfxBitstream* pBS) override;

private:
    mfxBitstream m_lastBs{};
    std::vector<mfxU8> m_plainBuffer;
};

// 2 when a frame's first slice (NAL type 1 or 5 after 00 00 01) and then the next start code were found,
// *pEnd being where that start code begins; 1 with only the slice, 0 with neither.
int FindFrameEnd(const mfxBitstream* pBS, mfxU32* pEnd);
// Moves `count` bytes from the front of src's data behind dst's data.
mfxStatus MoveBitstreamData(mfxBitstream* pDst, mfxBitstream* pSrc, mfxU32 count);

class CSmplYUVWriter {
public:
    CSmplYUVWriter() = default;
    virtual ~CSmplYUVWriter();
    CSmplYUVWriter(const CSmplYUVWriter&) = delete;
    CSmplYUVWriter& operator=(const CSmplYUVWriter&) = delete;

    virtual void Close();
    // More than one view: files named <fileName>_<view>.yuv.
    virtual mfxStatus Init(const wchar_t* fileName, mfxU32 numViews = 1);
    // An NV12 surface's crop rectangle as planar Y, U, V.
    virtual mfxStatus WriteNextFrame(mfxFrameSurface1* pSurface);

protected:
    CViewFiles m_Files;
    bool m_bInited = false;
    bool m_bIsMultiView = false;
};
