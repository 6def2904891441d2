// The settings block's defaults, its stored forms and the values that count where stored ones are unusable.
#include <windows.h>
#include <objidl.h>

#include <gtest/gtest.h>

#include <algorithm>
#include <cmath>
#include <cstring>
#include <limits>
#include <vector>

#include "h265/iencodermf/h265_settings.h"

namespace {

std::vector<uint8_t> StreamBytes(IStream* stream)
{
    HGLOBAL memory = nullptr;
    GetHGlobalFromStream(stream, &memory);
    STATSTG stat{};
    stream->Stat(&stat, STATFLAG_NONAME);
    const auto* p = static_cast<const uint8_t*>(GlobalLock(memory));
    std::vector<uint8_t> bytes(p, p + stat.cbSize.QuadPart);
    GlobalUnlock(memory);
    return bytes;
}

IStream* StreamOf(const std::vector<uint8_t>& bytes)
{
    IStream* stream = nullptr;
    CreateStreamOnHGlobal(nullptr, TRUE, &stream);
    stream->Write(bytes.data(), static_cast<ULONG>(bytes.size()), nullptr);
    LARGE_INTEGER start{};
    stream->Seek(start, STREAM_SEEK_SET, nullptr);
    return stream;
}

TEST(SettingsBlock, DefaultsAreTheDocumentedBytes)
{
    const uint8_t expected[64] = {0, 0, 0, 0, 0, 0, 0,    0,    0x1C, 0, 0, 0, 0x0C, 0,    0,    0,
                                  1, 0, 0, 0, 0, 0, 0x80, 0xBF, 0,    0, 0, 0, 0xA0, 0x25, 0x26, 0,
                                  0, 0, 0, 0, 0, 0, 0,    0,    0,    0, 0, 0, 1,    0,    0,    0,
                                  0, 0, 0, 0, 0, 0, 0,    0,    0,    0, 0, 0, 0,    0,    0,    0};
    const H265EncoderSettings defaults = DefaultH265Settings();
    const auto* bytes = reinterpret_cast<const uint8_t*>(&defaults);
    EXPECT_TRUE(std::equal(expected, expected + sizeof(expected), bytes));
}

TEST(SettingsBlock, StreamHoldsTheCountTheNineWordsAZeroAndTheUnit)
{
    H265EncoderSettings s = DefaultH265Settings();
    s.QualityFactor = 17;
    s.IFrameIntervalUnit = 1;
    s.Reserved10 = 0x55;
    IStream* stream = nullptr;
    ASSERT_EQ(CreateStreamOnHGlobal(nullptr, TRUE, &stream), S_OK);
    ASSERT_EQ(WriteH265SettingsToStream(stream, s), S_OK);
    const std::vector<uint8_t> bytes = StreamBytes(stream);
    stream->Release();
    ASSERT_EQ(bytes.size(), 48u);
    uint32_t words[12];
    std::memcpy(words, bytes.data(), sizeof(words));
    EXPECT_EQ(words[0], 44u);
    EXPECT_EQ(words[1], 17u);
    EXPECT_EQ(words[9], 0x55u);
    EXPECT_EQ(words[10], 0u);
    EXPECT_EQ(words[11], 1u);

    H265EncoderSettings read = DefaultH265Settings();
    IStream* in = StreamOf(bytes);
    EXPECT_EQ(ReadH265SettingsFromStream(in, &read), S_OK);
    in->Release();
    EXPECT_EQ(read.QualityFactor, 17);
    EXPECT_EQ(read.IFrameIntervalUnit, 1);
    EXPECT_EQ(read.Reserved10, 0x55u);
}

TEST(SettingsBlock, ShortCountOrTruncatedStreamChangesNothing)
{
    const H265EncoderSettings before = DefaultH265Settings();
    std::vector<uint8_t> bytes(48, 0x11);
    const uint32_t shortCount = 43;
    std::memcpy(bytes.data(), &shortCount, 4);
    H265EncoderSettings s = before;
    IStream* in = StreamOf(bytes);
    EXPECT_EQ(ReadH265SettingsFromStream(in, &s), S_OK);
    in->Release();
    EXPECT_TRUE(SameH265SettingsBytes(s, before));

    const uint32_t count = 44;
    std::memcpy(bytes.data(), &count, 4);
    bytes.resize(30);
    in = StreamOf(bytes);
    EXPECT_TRUE(FAILED(ReadH265SettingsFromStream(in, &s)));
    in->Release();
    EXPECT_TRUE(SameH265SettingsBytes(s, before));
}

TEST(SettingsBlock, UnusableStoredValuesCountAsTheirDefaults)
{
    H265EncoderSettings s{};
    s.QualityFactor = 0;
    s.IFrameInterval = -5;
    s.PFrameInterval = 9;
    s.FrameRate = std::numeric_limits<float>::quiet_NaN();
    s.EnableRateControl = 7;
    s.BitRate = 10;
    s.OutputFormat = 3;
    s.IFrameIntervalUnit = 2;
    const H265EncoderSettings e = EffectiveH265Settings(s);
    EXPECT_EQ(e.QualityFactor, 28);
    EXPECT_EQ(e.IFrameInterval, 12);
    EXPECT_EQ(e.PFrameInterval, 4);
    EXPECT_EQ(e.FrameRate, -1.0f);
    EXPECT_EQ(e.EnableRateControl, 1);
    EXPECT_EQ(e.BitRate, 2500000u);
    EXPECT_EQ(e.OutputFormat, H265FORMAT_AUTO);
    EXPECT_EQ(e.IFrameIntervalUnit, H265INTERVALUNIT_PFRAME);

    s.PFrameInterval = -1;
    s.FrameRate = std::numeric_limits<float>::infinity();
    EXPECT_EQ(EffectiveH265Settings(s).PFrameInterval, 1);
    EXPECT_EQ(EffectiveH265Settings(s).FrameRate, -1.0f);
    // Usable values pass unchanged.
    const H265EncoderSettings d = DefaultH265Settings();
    const H265EncoderSettings same = EffectiveH265Settings(d);
    EXPECT_TRUE(SameH265SettingsBytes(same, d));
}

TEST(SettingsRegistry, ValueRoundTripsAndAValueOfAnotherTypeIsIgnored)
{
    H265EncoderSettings s = DefaultH265Settings();
    s.BitRate = 1234567;
    ASSERT_EQ(WriteH265SettingsToRegistry(s), S_OK);
    H265EncoderSettings read = DefaultH265Settings();
    ASSERT_EQ(ReadH265SettingsFromRegistry(&read), S_OK);
    EXPECT_EQ(read.BitRate, 1234567u);

    HKEY key = nullptr;
    ASSERT_EQ(RegOpenKeyExW(HKEY_CURRENT_USER, H265_SETTINGS_KEY, 0, KEY_ALL_ACCESS, &key), ERROR_SUCCESS);
    const wchar_t text[40] = L"sixty-four bytes of text, not a block";
    RegSetValueExW(key, H265_SETTINGS_VALUE, 0, REG_SZ, reinterpret_cast<const BYTE*>(text),
                   sizeof(text) - 16);
    read = DefaultH265Settings();
    ASSERT_EQ(ReadH265SettingsFromRegistry(&read), S_OK);
    EXPECT_EQ(read.BitRate, 2500000u);
    RegDeleteValueW(key, H265_SETTINGS_VALUE);
    RegCloseKey(key);
}

}  // namespace
