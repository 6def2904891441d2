// What the DirectShow engine's tests share: media types, settings, a notifier that keeps every bitstream,
// and COM for the test's thread.
#pragma once

#include <windows.h>

#include <gtest/gtest.h>

#include <mutex>

#include "common/baseclasses/mtype.h"
#include "engine/dshow/enc_video_filter.h"
#include "tests/support/host.h"

// An uncompressed VIDEOINFOHEADER2 type of a picture that fills its bitmap (negative height: RGB top-down).
CMediaType VideoType(const GUID& subtype, LONG width, LONG height, LONGLONG frameTime = 400000);

H265EncoderSettings DefaultSettings();

// Keeps the bytes of every bitstream, as the stream-header extraction is given them.
class CollectingNotifier : public INotifier {
public:
    int NotifyBitstream(mfxBitstream* bs) override;
    Bytes Stream();
    int Count();

private:
    std::mutex m_Lock;
    Bytes m_Stream;
    int m_nCount = 0;
};

class DShowEngineTest : public testing::Test {
protected:
    void SetUp() override { ASSERT_TRUE(SUCCEEDED(CoInitializeEx(nullptr, COINIT_MULTITHREADED))); }
    void TearDown() override { CoUninitialize(); }
};
