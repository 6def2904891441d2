/*
 * Checks the text that tracing produces: line prefixes, names for codes, media type descriptions
 * and stopwatch times. Some of the helpers depend on the global word g_dwTraceFlags, so a test
 * that needs other flags holds a TraceFlags object, which puts the old word back at the end of the
 * test, even after a failed ASSERT. The test of the initial flags relies on this, because it
 * expects the word as the process started with it. The line formatter also remembers the time of
 * its previous line, which the pause test sets up first.
 */
#include "common/trace/trace.h"

#include <gtest/gtest.h>

#include <regex>
#include <string>
#include <thread>

#include "common/trace/names.h"
#include "common/trace/stopwatch.h"
#include "tests/common/video_type.h"

namespace {

// Sets the flag word for one test and restores it.
struct TraceFlags {
    // The member initialiser runs before the constructor body, so this holds the old word and not
    // the new one.
    DWORD saved = g_dwTraceFlags;
    explicit TraceFlags(DWORD flags) { g_dwTraceFlags = flags; }
    ~TraceFlags() { g_dwTraceFlags = saved; }
};

// Also checks that the returned count is the length of the text without its terminator, including
// when the text was cut.
std::string Line(const char* text)
{
    char out[TRACE_LINE_SIZE];
    int n = FormatTraceLinePrefix(out, sizeof(out), text);
    EXPECT_EQ(n, static_cast<int>(strlen(out)));
    return out;
}

TEST(Trace, InitialFlagsLeaveTracingOff)
{
    EXPECT_EQ(g_dwTraceFlags, static_cast<DWORD>(TRACE_GROUP_DIGITS));
    // The error code is handed through even with tracing off, so a caller can trace and return in
    // one expression.
    EXPECT_EQ(TraceError(E_FAIL, 12, "file.cpp"), E_FAIL);
    // The text has no conversions, so the empty argument list is not read.
    va_list none{};
    EXPECT_STREQ(TraceVPrintf("x", none), "x");
    // With tracing off these give an empty string, not null, so the result can still be printed
    // with %s.
    EXPECT_STREQ(GetHResultNameIfTracing(E_FAIL), "");
    EXPECT_STREQ(GetDurationText(1500), "");
}

TEST(Trace, LinePrefix)
{
    TraceFlags flags(TRACE_ENABLED | TRACE_DEBUGGER);
    // Without a time, count or thread flag the prefix is just the leading newlines, each turned
    // into CR LF.
    EXPECT_EQ(Line("\n\nabc"), "\r\n\r\nabc");
    g_dwTraceFlags |= TRACE_TIMESTAMP;
    // Text that does not begin with a newline continues the current line, so it gets no time stamp
    // even though the flag is set.
    EXPECT_EQ(Line("abc"), "abc");

    g_dwTraceFlags |= TRACE_HANDLE_COUNT | TRACE_THREAD_ID;
    std::string line = Line("\nmessage");
    // The parts come in a fixed order: time with milliseconds, a right-aligned signed number,
    // eight hex digits, then the message.
    EXPECT_TRUE(std::regex_match(
        line, std::regex("\r\n\\d\\d:\\d\\d:\\d\\d\\.\\d\\d\\d: +-?\\d+ [0-9a-f]{8}: message")))
        << line;

    // Far more newlines than the prefix holds: it is filled, never overrun.
    std::string many(30, '\n');
    line = Line((many + "x").c_str());
    EXPECT_LE(line.size(), 49u + 1);
    EXPECT_EQ(line.back(), 'x');

    // Text longer than a line is cut.
    std::string longText = "\n" + std::string(5000, 'y');
    // One byte of the line is kept for the terminator, hence the size less one.
    EXPECT_EQ(Line(longText.c_str()).size(), static_cast<size_t>(TRACE_LINE_SIZE - 1));
}

// The line at a given time of day.
std::string LineAt(const char* text, LONGLONG stampMs)
{
    // The time is passed in, so the expected strings do not depend on the clock.
    char out[TRACE_LINE_SIZE];
    FormatTraceLinePrefixAt(out, sizeof(out), text, stampMs);
    return out;
}

TEST(Trace, GapLineMarksAPause)
{
    TraceFlags flags(TRACE_ENABLED | TRACE_TIMESTAMP);
    const LONGLONG noon = 12 * 3600000LL;
    // Only sets the remembered time. Its own text is not compared, because it depends on whatever
    // line was formatted before.
    LineAt("\nfirst", noon);
    // A gap of exactly 100 ms adds nothing, while the next line comes 101 ms later and gets an
    // extra bare line feed. A stamp one day further on gets the line feed and also the day count,
    // +1d.
    EXPECT_EQ(LineAt("\nat once", noon + 100), "\r\n12:00:00.100: at once");
    EXPECT_EQ(LineAt("\nlater", noon + 201), "\r\n\n12:00:00.201: later");
    EXPECT_EQ(LineAt("\nnext day", noon + 86400000LL + 201), "\r\n\n+1d 12:00:00.201: next day");
}

TEST(Trace, ForcedBitsAreRestored)
{
    // TRACE_ENABLED is missing here, so the forced call has to set bits for itself and must put
    // this exact word back.
    TraceFlags flags(TRACE_GROUP_DIGITS | TRACE_HANDLE_COUNT);
    TracePrintfForced("\nforced %d", 1);
    EXPECT_EQ(g_dwTraceFlags, static_cast<DWORD>(TRACE_GROUP_DIGITS | TRACE_HANDLE_COUNT));
    g_dwTraceFlags = TRACE_ENABLED;
    TraceErrorWithThreadId(E_FAIL, 1, "file");
    EXPECT_EQ(g_dwTraceFlags, static_cast<DWORD>(TRACE_ENABLED));
    // Every entry point with a hostile title or format argument stays inside its lines.
    const BYTE bytes[40] = {1, 2, 3};
    // There is nothing to compare here; the calls pass by returning. A title used as a format
    // would fetch arguments that were not given, and a count of -1 must not be taken as a huge
    // length.
    TraceBytes("%s%s%s", bytes, 40);
    TraceHexLine(bytes, 40);
    TraceHexBytes(bytes, -1);
    TraceTimeMs(12345678);
    TracePrintfAt(3, "%n%n.cpp", "%s", "x");
}

// Covers the ways a code gets its text. 0x80072733 holds Winsock error 0x2733, or 10035, and is
// named; 0x2EDE, or 11998, has no name and is printed in both bases. 0x8005F005 carries 5 in its
// low digits, shown as -5. Codes without a name come back as eight hex digits.
TEST(Names, HResultNames)
{
    struct Case {
        DWORD hr;
        const char* expected;  // the text, or its beginning when it ends in '*'
    } cases[] = {
        {0x80072733, "WSAEWOULDBLOCK = *"},
        {0x80072EDE, "Unknown Winsock error (11998=0x00002EDE)"},
        {0x8005F005, "KOVAKIT Raster Error (-5)"},
        {0x8005F000, "KOVAKIT Raster Error (0)"},
        {0x00050055, "KVMM_S_WRONG_STATE*"},
        {0x00000100, "0x00000100"},
        {0x00000000, "S_OK*"},
        {0x00050024, "KVMM_S_DVR_WAITING"},  // the first of its two rows
        {0x80050042, "KVMM_E_NO_MEDIA*"},
        {0x80050051,
         "KVMM_E_SSE4_NOT_AVAILABLE - This codec/filter/feature requires processors with SSE4 capabilities"},
        {0x80050061, "KVMM_E_TOO_MANY_CONVERSIONS - Too many color space conversions"},
        {0xC06D007E,
         "VcppException(ERROR_SEVERITY_ERROR, ERROR_MOD_NOT_FOUND) - One or more delay loaded modules are "
         "missing"},
        {0xFEDCBA97, "E_ABORTED_BY_THIS_FILTER"},
        {0xFEDCBA98, "E_ABORTED_BY_DOWNSTREAM_FILTER"},
        {0xFEDCBA99, "0xFEDCBA99"},
        {0x80070057, "E_INVALIDARG*"},
    };
    for (const Case& c : cases) {
        std::string name = GetHResultName(static_cast<HRESULT>(c.hr));
        std::string expected = c.expected;
        // The star is dropped and only the text before it is compared: "S_OK*" checks four
        // characters, whatever message follows.
        if (expected.back() == '*') {
            EXPECT_EQ(name.substr(0, expected.size() - 1), expected.substr(0, expected.size() - 1));
        } else {
            EXPECT_EQ(name, expected);
        }
    }
}

TEST(Names, FindCodeNameReturnsTheFirstOfSharedRows)
{
    // The rows ascend by code, with shared codes in the middle and at the end. Index 3, the middle
    // of the seven, is b3, so a search that starts there still has to go back two rows to b1.
    const CODE_NAME table[] = {{1, "a"}, {3, "b1"}, {3, "b2"}, {3, "b3"}, {7, "c"}, {9, "d1"}, {9, "d2"}};
    struct Case {
        DWORD code;
        const char* expected;
    } cases[] = {{1, "a"},     {3, "b1"},    {7, "c"},     {9, "d1"},
                 {0, nullptr}, {2, nullptr}, {8, nullptr}, {10, nullptr}};
    for (const Case& c : cases) {
        const CODE_NAME* row = FindCodeName(c.code, table, 7);
        EXPECT_STREQ(row ? row->name : nullptr, c.expected) << c.code;
    }
    // With a count of zero even the matching first row must not be found.
    EXPECT_EQ(FindCodeName(1, table, 0), nullptr);
    EXPECT_STREQ(GetEventCodeName(3), "EC_ERRORABORT");
    EXPECT_STREQ(GetEventCodeName(1000), "0x000003E8");
    EXPECT_STREQ(GetWinsockErrorName(11031), "WSA_QOS_RESERVED_PETYPE = Reserved policy QoS element type");
}

TEST(Names, Texts)
{
    // Tracing must be on, as GetDurationText gives an empty string otherwise; the digit flag
    // selects the grouped form of GetCountText.
    TraceFlags flags(TRACE_ENABLED | TRACE_GROUP_DIGITS);
    EXPECT_STREQ(GetDurationText(999), "999ms");
    EXPECT_STREQ(GetDurationText(1500), "1.500s");
    EXPECT_STREQ(GetDurationText(-1500), "-1.500s");
    EXPECT_STREQ(GetSocketEventText(0x21), "FD_READ | FD_CLOSE");
    // 0x101 is FD_READ plus a bit without a name, which is appended in hex so that nothing is
    // lost.
    EXPECT_STREQ(GetSocketEventText(0x101), "FD_READ | 0x00000100");
    EXPECT_STREQ(GetSocketEventText(0), "0x00000000");
    EXPECT_STREQ(GetCountText(1234567), "1 234 567");
    // Three groups are split off at most; whatever lies above 10^9 stays together, here 1234.
    EXPECT_STREQ(GetCountText(-1234567890123LL), "-1234 567 890 123");
    EXPECT_STREQ(GetCountText(12), "12");
    EXPECT_STREQ(GetCountText(0x7FFFFFFFFFFFFFFFLL), "MAX_INT64");
    // This is 2^62, one more than half the largest value. The number tested next is one above the
    // smallest, so MIN_INT64 does not stand for the exact minimum alone.
    EXPECT_STREQ(GetCountText(0x4000000000000000LL), "MAX_INT64/2+");
    EXPECT_STREQ(GetCountText(static_cast<LONGLONG>(0x8000000000000001ULL)), "MIN_INT64");
    // Without digit grouping the same function gives byte sizes: 1572864 is 1.5 x 1048576 and
    // 20480 is 20 x 1024, while 9999 stays in bytes.
    g_dwTraceFlags = TRACE_ENABLED;
    EXPECT_STREQ(GetCountText(1572864), "1.500MB");
    EXPECT_STREQ(GetCountText(9999), "9999 bytes");
    EXPECT_STREQ(GetCountText(20480), "20KB");
    EXPECT_STREQ(GetCountText(-20480), "-20KB");
    EXPECT_STREQ(GetCountText(-1572864), "-1.500MB");
    EXPECT_STREQ(GetFilterStateName(2), "Running");
    EXPECT_STREQ(GetFilterStateName(7), "Unknown (7)");
    EXPECT_STREQ(GetDvdDomainName(9), "Unknown domain (9)");

    // The size is packed in one parameter: the low word 0x0140 is 320 and the high word 0x00F0 is
    // 240.
    EXPECT_STREQ(GetEventText(10, 0x00F00140, 0), "(EC_VIDEO_SIZE_CHANGED, 320 x 240)");
    // 01:23:45 and 12 frames at 25 per second, digits stored units first.
    LONG_PTR time = 1 | 0 << 4 | 3 << 8 | 2 << 12 | 5 << 16 | 4 << 20 | 2 << 24 | 1 << 28;
    // The lowest digit pair is the hours and the highest the frames. 12 frames of 25 make .480,
    // and 3600 + 23 x 60 + 45 gives 5025 seconds.
    EXPECT_STREQ(GetEventText(0x10B, time, 0), "(EC_DVD_CURRENT_TIME, 01:23:45.480[5025.480s])");
    EXPECT_STREQ(GetEventText(1, 2, -1), sizeof(LONG_PTR) == 8
                                             ? "(EC_COMPLETE, 0x00000002[2], 0xFFFFFFFFFFFFFFFF[-1])"
                                             : "(EC_COMPLETE, 0x00000002[2], 0xFFFFFFFF[-1])");
}

TEST(Names, RingsBelongToTheirThread)
{
    // The pointer leads into a ring of buffers that later calls reuse. Ten calls on another thread
    // must leave this text alone, and two calls in a row on one thread must not share a buffer.
    const char* mine = GetDoubleText(1.5);
    std::thread other([] {
        for (int i = 0; i < 10; ++i) {
            GetDoubleText(i);
        }
    });
    other.join();
    EXPECT_STREQ(mine, "1.500000");
    const char* a = GetInt64Text(1);
    const char* b = GetInt64Text(2);
    EXPECT_STREQ(a, "1");
    EXPECT_STREQ(b, "2");
}

TEST(Names, MediaTypeText)
{
    EXPECT_STREQ(GetMediaTypeText(nullptr), "NULL");
    AM_MEDIA_TYPE empty{};
    EXPECT_STREQ(GetMediaTypeText(&empty), "(NULL)");

    VideoType nv12(KSUBTYPE_NV12, MakeFourcc('N', 'V', '1', '2'), 12, 1920, 1080);
    nv12.Info().AvgTimePerFrame = 333333;
    // 3110400 is 1920 x 1080 at 12 bits a pixel.
    nv12.Header().biSizeImage = 3110400;
    EXPECT_STREQ(GetMediaTypeText(nv12), "Vid NV12 1920 x 1080 x 12 333333 (3110400 bytes)");
    // A target that equals the whole picture says nothing new and is left out; the smaller one
    // below is printed.
    nv12.Info().rcTarget = RECT{0, 0, 1920, 1080};
    EXPECT_STREQ(GetMediaTypeText(nv12), "Vid NV12 1920 x 1080 x 12 333333 (3110400 bytes)");
    nv12.Info().rcTarget = RECT{0, 0, 960, 540};
    EXPECT_STREQ(GetMediaTypeText(nv12),
                 "Vid NV12 1920 x 1080 x 12 333333 (3110400 bytes) rcTarget=(0,0,960,540)");

    // The grey format's two words are read only from a block that holds them.
    VideoType grey(KSUBTYPE_KGRY, FOURCC_KGRY, 16, 8, 8);
    EXPECT_STREQ(GetMediaTypeText(grey), "Vid KGRY 8 x 8 x 16 0 (0 bytes)");
    // 96 is the 88-byte VIDEOINFOHEADER plus the two words. Resizing can move the block, so
    // pointers into it are taken afterwards.
    grey.Resize(96);
    reinterpret_cast<DWORD*>(grey.block.data() + 88)[0] = 2;
    reinterpret_cast<DWORD*>(grey.block.data() + 88)[1] = 11;
    EXPECT_STREQ(GetMediaTypeText(grey), "Vid KGRY 8 x 8 x 16 0 (0 bytes) lowBit=2, highBit=11");

    VideoType wide(MEDIASUBTYPE_RGB32, BI_RGB, 32, 640, -480, true);
    wide.Info2().dwPictAspectRatioX = 16;
    wide.Info2().dwPictAspectRatioY = 9;
    // In this layout the rectangle is printed as left,right top,bottom, unlike the order used for
    // VIDEOINFOHEADER above.
    wide.Info2().rcTarget = RECT{10, 20, 110, 220};
    EXPECT_STREQ(GetMediaTypeText(wide), "Vid RGB  640 x -480 x 32 0 (16:9) rcTarget=(10,110 20,220)");

    // VIDEOINFOHEADER2 needs 112 bytes, so with 100 the header fields are not printed and the
    // block size is given instead.
    wide.Resize(100);
    EXPECT_EQ(std::string(GetMediaTypeText(wide)).substr(0, 20), "Vid cbFormat = 100 p");

    AM_MEDIA_TYPE other{};
    other.majortype = MEDIATYPE_Audio;
    other.subtype = FourccSubtype(3);
    other.formattype = FORMAT_None;
    EXPECT_STREQ(GetMediaTypeText(&other), "Type=MEDIATYPE_Audio, Subtype=BITFIELDS, Format=FORMAT_None");
    other.subtype = GUID{0x12345678, 0x9abc, 0xdef0, {1, 2, 3, 4, 5, 6, 7, 8}};
    other.formattype = GUID_NULL;
    EXPECT_STREQ(GetMediaTypeText(&other),
                 "Type=MEDIATYPE_Audio, Subtype={12345678-9ABC-DEF0-0102-030405060708}, Format=GUID_NULL");
    // 0x12 does not spell four printable characters, so the number is shown.
    EXPECT_STREQ(GetCompressionText(0x12), "Comp=0x00000012");
    EXPECT_STREQ(GetTimeFormatName(&TIME_FORMAT_FRAME), "Frame");
}

TEST(StopWatch, FormatsAndMeasures)
{
    CStopWatch watch;
    EXPECT_STREQ(watch.FormatMs(7), "007ms");
    EXPECT_STREQ(watch.FormatMs(1234), "1.234s");
    EXPECT_GE(watch.GetElapsedMs(), 0);
    // Added time is read back, on the counter and the tick count alike.
    EXPECT_GT(watch.AddElapsed(1500), 0);
    LONGLONG elapsed = watch.GetElapsedMs();
    EXPECT_GE(elapsed, 1500);
    // The upper bound catches a mix-up of units: 1500 taken as seconds would read 1500000 ms.
    EXPECT_LT(elapsed, 60000);
    // A restart starts again from now: it reads no more than a stopwatch started before it.
    CStopWatch before;
    EXPECT_EQ(watch.Restart(), S_OK);
    // Stored before the other watch is read, so that watch both starts earlier and is read later,
    // and the comparison holds on a slow machine too.
    const LONGLONG restarted = watch.GetElapsedMs();
    EXPECT_LE(restarted, before.GetElapsedMs());

    HRESULT hr = E_FAIL;
    CStopWatch labelled("\nlived %s", 100000, &hr);
    EXPECT_EQ(hr, S_OK);
    const LONGLONG first = labelled.GetElapsedMs();
    // The returned time must lie between a reading before the call and one after it.
    const LONGLONG reported = labelled.TraceIfSlower(100000, "never");
    EXPECT_LE(first, reported);
    EXPECT_LE(reported, labelled.GetElapsedMs());
}

}  // namespace
