// The Media Foundation engine as the transform holds it, and the media types and samples that the tests
// give it.
#pragma once

#include <windows.h>

#include <mfapi.h>
#include <mfidl.h>

#include <gtest/gtest.h>

#include <atomic>
#include <functional>
#include <span>
#include <vector>

#include "common/baseclasses/mtype.h"
#include "engine/mf/mf_enc_video_filter.h"
#include "tests/support/video.h"

// The engine with the transform's part: a fixed reference count and a record of the error events.
class TestEngine : public CMFMediaSDKEncVideoFilter {
public:
    explicit TestEngine(HRESULT* phr) : CMFMediaSDKEncVideoFilter(nullptr, phr) {}

    HRESULT STDMETHODCALLTYPE QueryInterface(REFIID riid, void** ppv) override
    {
        return QueryEngineInterface(riid, ppv);
    }
    ULONG STDMETHODCALLTYPE AddRef() override { return 2; }
    ULONG STDMETHODCALLTYPE Release() override { return 1; }
    void NotifyError(MediaEventType type, HRESULT status) override
    {
        if (type == MEError) {
            errors.push_back(status);
        }
    }
    void SetAdapter(CBitstreamAdapter* pAdapter) { m_pAdapter.reset(pAdapter); }
    CBitstreamAdapter* Adapter() const { return m_pAdapter.get(); }

    std::vector<HRESULT> errors;
};

struct BitmapSize {
    LONG width;
    LONG height;  // negative: RGB stored top-down
    RECT source{};
};

CMediaType InputType(const GUID& subtype, BitmapSize size, LONGLONG frameTime = 400000);
// An output type of the given compression FourCC, the input's size and rate.
CMediaType OutputType(DWORD compression, LONG width, LONG height, LONGLONG frameTime = 400000);

H265EncoderSettings DefaultSettings();

// Checks the output types that an engine offers at positions 0 to 3 for an NV12 input of that picture and
// frame time: compressed video of variable size in VIDEOINFOHEADER2 (square pixels) at even positions and
// VIDEOINFOHEADER at odd ones, with the encoder's picture and, the codec table having no H.265 row, no
// subtype and the input's compression. Position 4 is refused.
void ExpectOutputTypes(const std::function<HRESULT(int, CMediaType*)>& getType, LONG width, LONG height,
                       LONGLONG frameTime);

// An input picture of one accepted format, and where it lies in its bitmap; both engines' encode tests
// take every one of them.
struct Format {
    const char* name;
    Layout layout;
    GUID subtype;
    int width, height;  // the picture
    Bitmap bitmap;      // where it lies; zeros: the picture's own
};
std::ostream& operator<<(std::ostream& out, const Format& f);

// Every accepted format, also pictures inside larger bitmaps: NV12, then NV12 of an unaligned size first.
extern const std::vector<Format> FORMATS;

// The media type that describes the packed bitmap.
CMediaType TypeOf(const Format& f);

// The address of a temporary, for calls that take a type by pointer.
inline const CMediaType* Ref(const CMediaType& type)
{
    return &type;
}

// Commits the types, applies the settings, asks for surface counts and starts streaming.
HRESULT StartEngine(TestEngine& engine, const CMediaType& input, const CMediaType& output,
                    const H265EncoderSettings& settings = DefaultSettings());

// A sample with one memory buffer holding the bytes; times only where given (-1: none).
IMFSample* MakeSample(std::span<const uint8_t> bytes, LONGLONG time, LONGLONG duration = -1);

struct OutputSample {
    std::vector<uint8_t> bytes;
    LONGLONG time = 0;
    LONGLONG duration = 0;
    UINT32 cleanPoint = 0;
};

// Takes every queued output sample.
std::vector<OutputSample> TakeOutput(TestEngine& engine);

// Waits up to 10 s for the condition.
bool WaitFor(const std::function<bool()>& condition);

class MfEngineTest : public testing::Test {
protected:
    static void SetUpTestSuite() { MFStartup(MF_VERSION, MFSTARTUP_NOSOCKET); }
};
