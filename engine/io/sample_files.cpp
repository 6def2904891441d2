/*
 * Moves raw frames and bitstreams between files and the SDK's structures. Init opens the files and
 * sets m_bInited; Close undoes both. The YUV classes reach their files through CViewFiles, by view
 * id, and copy row by row with the surface's pitch and crop. Bitstream readers add to what the
 * bitstream already holds, and writers empty it by setting DataLength to 0. The H.264 reader
 * collects file data in a buffer of its own, from which MoveBitstreamData hands on one cut at a
 * time.
 */
#include "engine/io/sample_files.h"

#include "engine/params/media_utils.h"

#include <cstring>

namespace {

FILE* OpenFile(const wchar_t* name, bool write)
{
#ifdef _WIN32
    return _wfopen(name, write ? L"wb" : L"rb");
#else
    std::string narrow;
    for (const wchar_t* p = name; *p; ++p) {
        const wchar_t c = *p;  // UTF-8, for the names that tests make
        if (c < 0x80) {
            narrow += static_cast<char>(c);
        } else if (c < 0x800) {
            narrow += static_cast<char>(0xC0 | c >> 6), narrow += static_cast<char>(0x80 | (c & 0x3F));
        } else {
            // Three bytes carry 4, 6 and 6 bits: 0x20AC becomes E2 82 AC.
            narrow += static_cast<char>(0xE0 | c >> 12), narrow += static_cast<char>(0x80 | (c >> 6 & 0x3F));
            narrow += static_cast<char>(0x80 | (c & 0x3F));
        }
    }
    return fopen(narrow.c_str(), write ? "wb" : "rb");
#endif
}

void CloseFile(FILE*& f)
{
    if (f) {
        fclose(f);
        f = nullptr;
    }
}

// The checks of every Init but the YUV reader's: a null name, an empty name, a file that cannot be opened.
mfxStatus OpenNamed(const wchar_t* name, bool write, FILE** f)
{
    if (!name) {
        return MFX_ERR_NULL_PTR;
    }
    if (!*name) {
        return MFX_ERR_NOT_INITIALIZED;
    }
    *f = OpenFile(name, write);
    return *f ? MFX_ERR_NONE : MFX_ERR_NULL_PTR;
}

mfxU32 PitchOf(const mfxFrameData& data)
{
    // PitchHigh 1 and PitchLow 16 give 65552.
    return static_cast<mfxU32>(data.PitchHigh) << 16 | data.PitchLow;
}

// The bytes of a bitstream's data, when they lie inside its buffer.
bool DataInBounds(const mfxBitstream* bs)
{
    // The offset is tested first, so the unsigned subtraction cannot wrap: with MaxLength 100 and
    // offset 60, 40 bytes pass and 41 do not. Null Data passes only with MaxLength 0, when there
    // are no bytes to touch.
    return bs->DataOffset <= bs->MaxLength && bs->DataLength <= bs->MaxLength - bs->DataOffset &&
           (bs->Data || bs->MaxLength == 0);
}

// Writes the bitstream's data: MFX_ERR_NULL_PTR without one, MFX_ERR_UNDEFINED_BEHAVIOR when its data passes
// its buffer or the write falls short.
mfxStatus WriteData(FILE* f, const mfxBitstream* pBS)
{
    if (!pBS) {
        return MFX_ERR_NULL_PTR;
    }
    if (!DataInBounds(pBS)) {
        return MFX_ERR_UNDEFINED_BEHAVIOR;
    }
    // The bitstream itself is not changed, so the duplicate writer can send the same data to two
    // files. No data is a success that writes nothing.
    if (pBS->DataLength && fwrite(pBS->Data + pBS->DataOffset, 1, pBS->DataLength, f) != pBS->DataLength) {
        return MFX_ERR_UNDEFINED_BEHAVIOR;
    }
    return MFX_ERR_NONE;
}

bool ReadRow(FILE* f, mfxU8* p, mfxU32 n)
{
    return fread(p, 1, n, f) == n;
}

}  // namespace

// ---- files of views ----

void CViewFiles::Close()
{
    for (FILE*& f : m_Files) {
        CloseFile(f);
    }
    m_Files.clear();
}

mfxStatus CViewFiles::Open(const std::vector<std::wstring>& names, bool write)
{
    Close();
    for (const std::wstring& name : names) {
        FILE* f = OpenFile(name.c_str(), write);
        if (!f) {
            // All or nothing: the files opened so far are closed again. When writing, they remain
            // on disk, emptied.
            Close();
            return MFX_ERR_NULL_PTR;
        }
        m_Files.push_back(f);
    }
    return MFX_ERR_NONE;
}

FILE* CViewFiles::Get(mfxU16 viewId, bool multiView) const
{
    // The view id is the index into the names given to Open; with a single view it is ignored. An
    // id past the list gives null, which the callers refuse.
    const size_t i = multiView ? viewId : 0;
    return i < m_Files.size() ? m_Files[i] : nullptr;
}

// ---- YUV reader ----

CSmplYUVReader::~CSmplYUVReader()
{
    Close();
}

void CSmplYUVReader::Close()
{
    m_Files.Close();
    m_bInited = false;
}

mfxStatus CSmplYUVReader::Init(const wchar_t* fileName, mfxU32 colorFormat, mfxU32 numViews,
                               const std::vector<std::wstring>& viewFiles)
{
    Close();
    if (!fileName || !*fileName) {
        return MFX_ERR_NULL_PTR;
    }
    m_bIsMultiView = numViews > 1;
    if (m_bIsMultiView && (viewFiles.size() < 2 || viewFiles.size() != numViews)) {
        return MFX_ERR_UNSUPPORTED;
    }
    const mfxStatus sts =
        m_Files.Open(m_bIsMultiView ? viewFiles : std::vector<std::wstring>{fileName}, false);
    if (sts != MFX_ERR_NONE) {
        return sts;
    }
    m_bInited = true;
    if (colorFormat != MFX_FOURCC_NV12 && colorFormat != MFX_FOURCC_YV12) {
        return MFX_ERR_UNSUPPORTED;
    }
    m_ColorFormat = colorFormat;
    return MFX_ERR_NONE;
}

mfxStatus CSmplYUVReader::LoadNextFrame(mfxFrameSurface1* pSurface)
{
    if (!m_bInited) {
        return MFX_ERR_NOT_INITIALIZED;
    }
    if (!pSurface) {
        return MFX_ERR_NULL_PTR;
    }
    const mfxFrameInfo& info = pSurface->Info;
    mfxFrameData& data = pSurface->Data;
    if (info.FourCC != MFX_FOURCC_NV12 && info.FourCC != MFX_FOURCC_YV12) {
        return MFX_ERR_UNSUPPORTED;
    }
    FILE* f = m_Files.Get(info.FrameId.ViewId, m_bIsMultiView);
    if (!f) {
        return MFX_ERR_UNSUPPORTED;
    }
    // Both crop sizes must be set for the crop to count; CropX and CropY are added to the address
    // either way.
    const bool crop = info.CropW && info.CropH;
    const mfxU32 w = crop ? info.CropW : info.Width;
    const mfxU32 h = crop ? info.CropH : info.Height;
    const mfxU32 pitch = PitchOf(data);
    const bool nv12Surface = info.FourCC == MFX_FOURCC_NV12;
    // U and UV share storage in the SDK's structure, so this covers the U plane too; a planar
    // surface needs V as well.
    if (!data.Y || !data.UV || (!nv12Surface && !data.V)) {
        return MFX_ERR_NULL_PTR;
    }
    if (m_ColorFormat == MFX_FOURCC_NV12 && !nv12Surface) {
        return MFX_ERR_UNSUPPORTED;  // interleaved rows do not fit half-pitch planes
    }
    // Planar U and V rows go through a row buffer into an NV12 surface; a wider picture is refused before
    // any of its rows is read.
    constexpr mfxU32 kMaxHalfWidth = 2048;
    const bool spread = m_ColorFormat != MFX_FOURCC_NV12 && nv12Surface;
    if (spread && w / 2 > kMaxHalfWidth) {
        return MFX_ERR_UNSUPPORTED;
    }
    // The refusals above come before the first read, so a frame that is turned away does not move
    // the file position. A short file can still stop in mid-frame with the surface partly filled.
    // A 1920x1080 frame takes 3110400 bytes: 2073600 of Y and half as many of chroma.
    for (mfxU32 row = 0; row < h; ++row) {
        if (!ReadRow(f, data.Y + (info.CropY + row) * pitch + info.CropX, w)) {
            return MFX_ERR_MORE_DATA;
        }
    }
    // Chroma has half the rows, so the vertical offset is halved; CropX is not, since an
    // interleaved row has as many bytes as a luma row.
    const mfxU32 cy = info.CropY / 2;
    if (m_ColorFormat == MFX_FOURCC_NV12) {
        for (mfxU32 row = 0; row < h / 2; ++row) {
            if (!ReadRow(f, data.UV + (cy + row) * pitch + info.CropX, w)) {
                return MFX_ERR_MORE_DATA;
            }
        }
        return MFX_ERR_NONE;
    }
    if (spread) {
        // Planar U and V rows spread over the even and the odd bytes of the interleaved rows.
        mfxU8 buffer[kMaxHalfWidth];
        for (int plane = 0; plane < 2; ++plane) {
            for (mfxU32 row = 0; row < h / 2; ++row) {
                if (!ReadRow(f, buffer, w / 2)) {
                    return MFX_ERR_MORE_DATA;
                }
                // Plane 0 fills bytes 0, 2, 4 and so on, plane 1 bytes 1, 3, 5.
                mfxU8* out = data.UV + (cy + row) * pitch + info.CropX + plane;
                for (mfxU32 i = 0; i < w / 2; ++i) {
                    out[2 * i] = buffer[i];
                }
            }
        }
        return MFX_ERR_NONE;
    }
    // Planar chroma rows lie half a pitch apart, and the column offset is halved too.
    const mfxU32 half = pitch / 2;
    for (mfxU8* plane : {data.U, data.V}) {
        for (mfxU32 row = 0; row < h / 2; ++row) {
            if (!ReadRow(f, plane + (cy + row) * half + info.CropX / 2, w / 2)) {
                return MFX_ERR_MORE_DATA;
            }
        }
    }
    return MFX_ERR_NONE;
}

// ---- bitstream writers ----

CSmplBitstreamWriter::~CSmplBitstreamWriter()
{
    CSmplBitstreamWriter::Close();
}

void CSmplBitstreamWriter::Close()
{
    CloseFile(m_fSource);
    m_bInited = false;
    m_nProcessedFramesNum = 0;
}

mfxStatus CSmplBitstreamWriter::Init(const wchar_t* fileName)
{
    Close();
    const mfxStatus sts = OpenNamed(fileName, true, &m_fSource);
    m_bInited = sts == MFX_ERR_NONE;
    return sts;
}

mfxStatus CSmplBitstreamWriter::WriteNextFrame(mfxBitstream* pBS, BOOL report)
{
    if (!m_bInited) {
        return MFX_ERR_NOT_INITIALIZED;
    }
    const mfxStatus sts = WriteData(m_fSource, pBS);
    if (sts != MFX_ERR_NONE) {
        return sts;
    }
    pBS->DataLength = 0;
    ++m_nProcessedFramesNum;
    // Prints at frames 1, 100, 200 and so on; the carriage return keeps it on one line.
    if (report && (m_nProcessedFramesNum == 1 || m_nProcessedFramesNum % 100 == 0)) {
        printf("Frame number: %hd\r", static_cast<short>(m_nProcessedFramesNum));
    }
    return MFX_ERR_NONE;
}

CSmplBitstreamDuplicateWriter::~CSmplBitstreamDuplicateWriter() = default;

mfxStatus CSmplBitstreamDuplicateWriter::Init(const wchar_t* fileName)
{
    return CSmplBitstreamWriter::Init(fileName);
}

mfxStatus CSmplBitstreamDuplicateWriter::InitDuplicate(const wchar_t* fileName)
{
    // A usable name gives up the old duplicate before the new file is opened, so a failed open
    // leaves none; a null or empty name changes nothing.
    if (fileName && *fileName) {
        m_fDuplicate.reset();
        m_bJoined = false;
    }
    FILE* f = nullptr;
    const mfxStatus sts = OpenNamed(fileName, true, &f);
    if (sts == MFX_ERR_NONE) {
        // Shared ownership: fclose runs when the last writer joined to this file lets go of it.
        m_fDuplicate.reset(f, fclose);
    }
    return sts;
}

mfxStatus CSmplBitstreamDuplicateWriter::JoinDuplicate(CSmplBitstreamDuplicateWriter* pOther)
{
    if (!pOther) {
        return MFX_ERR_NULL_PTR;
    }
    if (!pOther->m_fDuplicate) {
        return MFX_ERR_NOT_INITIALIZED;
    }
    m_fDuplicate = pOther->m_fDuplicate;
    m_bJoined = true;
    return MFX_ERR_NONE;
}

mfxStatus CSmplBitstreamDuplicateWriter::WriteNextFrame(mfxBitstream* pBS, BOOL report)
{
    if (!m_fDuplicate) {
        return MFX_ERR_NOT_INITIALIZED;
    }
    // The duplicate goes first, because the base class sets DataLength to 0 and would leave
    // nothing to write. Without a main file that step does not happen, and the data stays in the
    // bitstream.
    const mfxStatus sts = WriteData(m_fDuplicate.get(), pBS);
    if (sts != MFX_ERR_NONE) {
        return sts;
    }
    if (!m_bInited) {
        return MFX_ERR_NONE;
    }
    return CSmplBitstreamWriter::WriteNextFrame(pBS, report);
}

// ---- bitstream readers ----

CSmplBitstreamReader::~CSmplBitstreamReader()
{
    CSmplBitstreamReader::Close();
}

void CSmplBitstreamReader::Reset()
{
    if (m_fSource) {
        fseek(m_fSource, 0, SEEK_SET);
    }
}

void CSmplBitstreamReader::Close()
{
    CloseFile(m_fSource);
    m_bInited = false;
}

mfxStatus CSmplBitstreamReader::Init(const wchar_t* fileName)
{
    Close();
    const mfxStatus sts = OpenNamed(fileName, false, &m_fSource);
    m_bInited = sts == MFX_ERR_NONE;
    return sts;
}

mfxStatus CSmplBitstreamReader::ReadNextFrame(mfxBitstream* pBS)
{
    if (!pBS) {
        return MFX_ERR_NULL_PTR;
    }
    if (!m_bInited) {
        return MFX_ERR_NOT_INITIALIZED;
    }
    if (!DataInBounds(pBS)) {
        return MFX_ERR_UNDEFINED_BEHAVIOR;
    }
    if (!pBS->Data) {
        return MFX_ERR_NULL_PTR;
    }
    // The unread rest moves to the front, so that the remaining buffer can be filled: with
    // MaxLength 1000, offset 300 and length 200, up to 800 bytes are read behind the 200.
    memmove(pBS->Data, pBS->Data + pBS->DataOffset, pBS->DataLength);
    pBS->DataOffset = 0;
    const size_t read = fread(pBS->Data + pBS->DataLength, 1, pBS->MaxLength - pBS->DataLength, m_fSource);
    // A full buffer asks for 0 bytes and ends here like the end of the file; the data kept so far
    // is still there, at offset 0.
    if (read == 0) {
        return MFX_ERR_MORE_DATA;
    }
    pBS->DataLength += static_cast<mfxU32>(read);
    return MFX_ERR_NONE;
}

namespace {

int CountJpegMarkers(const mfxBitstream* bs)
{
    int count = 0;
    const mfxU8* p = bs->Data + bs->DataOffset;
    for (mfxU32 i = 0; i + 1 < bs->DataLength; ++i) {
        count += p[i] == 0xFF && p[i + 1] == 0xD8;
    }
    return count;
}

}  // namespace

mfxStatus CSmplBitstreamReader::ReadNextJpegFrame(mfxBitstream* pBS)
{
    if (!pBS) {
        return MFX_ERR_NULL_PTR;
    }
    if (!DataInBounds(pBS)) {
        return MFX_ERR_UNDEFINED_BEHAVIOR;
    }
    pBS->DataFlag = MFX_BITSTREAM_COMPLETE_FRAME;
    const int before = pBS->Data ? CountJpegMarkers(pBS) : 0;
    // A second FF D8 shows that the picture before it is complete, so nothing is read.
    if (before >= 2) {
        return MFX_ERR_NONE;
    }
    const mfxStatus sts = ReadNextFrame(pBS);
    if (sts == MFX_ERR_MORE_DATA) {
        // At the end of the file no second marker can follow, so a single one stands for the last
        // picture.
        return before == 1 ? MFX_ERR_NONE : MFX_ERR_MORE_DATA;
    }
    if (sts != MFX_ERR_NONE) {
        return sts;
    }
    return CountJpegMarkers(pBS) == 2 ? MFX_ERR_NONE : MFX_ERR_NOT_ENOUGH_BUFFER;
}

// Scans for the first slice unit, type 1 or 5, and for the start code behind it. Returns 0 without
// a slice, 1 when no start code follows the slice, 2 when its end is found. *pEnd is set only for
// 2 and counts from Data, not from DataOffset. The leading zero of a 4-byte start code stays with
// the slice, as the match is on 00 00 01.
int FindFrameEnd(const mfxBitstream* pBS, mfxU32* pEnd)
{
    if (!pBS || !pBS->Data || !DataInBounds(pBS)) {
        return 0;
    }
    const mfxU8* p = pBS->Data;
    const mfxU32 end = pBS->DataOffset + pBS->DataLength;
    bool slice = false;
    for (mfxU32 i = pBS->DataOffset; i + 3 < end; ++i) {
        if (p[i] != 0 || p[i + 1] != 0 || p[i + 2] != 1) {
            continue;
        }
        if (slice) {
            if (pEnd) {
                *pEnd = i;
            }
            return 2;
        }
        const int type = p[i + 3] & 0x1F;
        slice = type == 1 || type == 5;
        i += 2;
    }
    return slice ? 1 : 0;
}

mfxStatus MoveBitstreamData(mfxBitstream* pDst, mfxBitstream* pSrc, mfxU32 count)
{
    if (!pDst || !pSrc || !pDst->Data || !pSrc->Data) {
        return MFX_ERR_NULL_PTR;
    }
    if (!DataInBounds(pDst) || !DataInBounds(pSrc)) {
        return MFX_ERR_UNDEFINED_BEHAVIOR;
    }
    if (pSrc->DataLength < count) {
        return MFX_ERR_MORE_DATA;
    }
    if (pDst->MaxLength - pDst->DataLength < count) {
        return MFX_ERR_NOT_ENOUGH_BUFFER;
    }
    // There is room in all, but perhaps not behind the data. With MaxLength 100, offset 50 and
    // length 30, a count of 40 exceeds the 20 bytes at the tail, so the data moves to the front
    // and leaves 70.
    if (pDst->MaxLength - pDst->DataOffset - pDst->DataLength < count) {
        memmove(pDst->Data, pDst->Data + pDst->DataOffset, pDst->DataLength);
        pDst->DataOffset = 0;
    }
    memcpy(pDst->Data + pDst->DataOffset + pDst->DataLength, pSrc->Data + pSrc->DataOffset, count);
    pDst->DataLength += count;
    pSrc->DataLength -= count;
    pSrc->DataOffset += count;
    return MFX_ERR_NONE;
}

CH264FrameReader::~CH264FrameReader() = default;

mfxStatus CH264FrameReader::ReadNextFrame(mfxBitstream* pBS)
{
    if (!pBS) {
        return MFX_ERR_NULL_PTR;
    }
    pBS->DataFlag = MFX_BITSTREAM_COMPLETE_FRAME;
    // The buffer takes its size from the MaxLength of the first call and keeps it here;
    // m_lastBs.Data points into it, so a later resize could leave that pointer dangling.
    if (m_plainBuffer.empty()) {
        if (pBS->MaxLength == 0) {
            return MFX_ERR_NOT_ENOUGH_BUFFER;
        }
        m_plainBuffer.resize(pBS->MaxLength);
        m_lastBs = mfxBitstream{};
        m_lastBs.Data = m_plainBuffer.data();
        m_lastBs.MaxLength = pBS->MaxLength;
    }
    if (FindFrameEnd(pBS, nullptr) > 0) {
        return MFX_ERR_NONE;  // the caller's data already holds a slice
    }
    mfxU32 end = 0;
    int found = FindFrameEnd(&m_lastBs, &end);
    if (found < 2) {
        const mfxStatus sts = CSmplBitstreamReader::ReadNextFrame(&m_lastBs);
        if (sts == MFX_ERR_MORE_DATA) {
            // At the end of the file a slice with no start code behind it is the last one, and all
            // that is left goes out. Leftover units without a slice give MFX_ERR_MORE_DATA.
            return found == 1 ? MoveBitstreamData(pBS, &m_lastBs, m_lastBs.DataLength) : MFX_ERR_MORE_DATA;
        }
        if (sts != MFX_ERR_NONE) {
            return sts;
        }
        if (FindFrameEnd(&m_lastBs, &end) < 2) {
            return MFX_ERR_NOT_ENOUGH_BUFFER;
        }
    }
    // With DataOffset 500 and end 1700, 1200 bytes go out, including any units ahead of the slice.
    return MoveBitstreamData(pBS, &m_lastBs, end - m_lastBs.DataOffset);
}

// ---- YUV writer ----

CSmplYUVWriter::~CSmplYUVWriter()
{
    Close();
}

void CSmplYUVWriter::Close()
{
    m_Files.Close();
    m_bInited = false;
}

mfxStatus CSmplYUVWriter::Init(const wchar_t* fileName, mfxU32 numViews)
{
    Close();
    if (!fileName) {
        return MFX_ERR_NULL_PTR;
    }
    if (!*fileName) {
        return MFX_ERR_NOT_INITIALIZED;
    }
    m_bIsMultiView = numViews > 1;
    std::vector<std::wstring> names;
    for (mfxU32 i = 0; i < (m_bIsMultiView ? numViews : 1); ++i) {
        names.push_back(m_bIsMultiView ? MakeFrameFileName(fileName, static_cast<int>(i)) : fileName);
    }
    const mfxStatus sts = m_Files.Open(names, true);
    m_bInited = sts == MFX_ERR_NONE;
    return sts;
}

mfxStatus CSmplYUVWriter::WriteNextFrame(mfxFrameSurface1* pSurface)
{
    if (!m_bInited) {
        return MFX_ERR_NOT_INITIALIZED;
    }
    if (!pSurface) {
        return MFX_ERR_NULL_PTR;
    }
    const mfxFrameInfo& info = pSurface->Info;
    const mfxFrameData& data = pSurface->Data;
    if (info.FourCC != MFX_FOURCC_NV12) {
        return MFX_ERR_UNSUPPORTED;
    }
    if (!data.Y || !data.UV) {
        return MFX_ERR_NULL_PTR;
    }
    FILE* f = m_Files.Get(info.FrameId.ViewId, m_bIsMultiView);
    if (!f) {
        return MFX_ERR_UNSUPPORTED;
    }
    const mfxU32 pitch = PitchOf(data);
    // Only the crop rectangle is written, and unlike in the reader a crop of 0 does not fall back
    // to Width and Height: such a frame writes nothing.
    for (mfxU32 row = 0; row < info.CropH; ++row) {
        if (fwrite(data.Y + (info.CropY + row) * pitch + info.CropX, 1, info.CropW, f) != info.CropW) {
            return MFX_ERR_UNDEFINED_BEHAVIOR;
        }
    }
    // The interleaved chroma is split into two planes, the even bytes first, the order in which
    // the reader's planar path takes them. A 640x480 frame makes 460800 bytes: 307200, then 76800
    // twice.
    for (int plane = 0; plane < 2; ++plane) {
        for (mfxU32 row = 0; row < info.CropH / 2u; ++row) {
            const mfxU8* in = data.UV + (info.CropY / 2 + row) * pitch + info.CropX + plane;
            for (mfxU32 i = 0; i < info.CropW / 2u; ++i) {
                if (fputc(in[2 * i], f) == EOF) {
                    return MFX_ERR_UNDEFINED_BEHAVIOR;
                }
            }
        }
    }
    return MFX_ERR_NONE;
}
