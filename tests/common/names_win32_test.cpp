// Name texts that ask COM objects and the window manager. Windows only.
#include "common/trace/names.h"

#include <gtest/gtest.h>

#include <string>

#include "common/baseclasses/streams.h"
#include "common/trace/trace.h"
#include "tests/common/fake_sample.h"

namespace {

// Switches tracing on for one scope. The member initializer saves the flags before the constructor
// body overwrites them, and the destructor restores them even when an ASSERT leaves the test
// early.
struct Tracing {
    DWORD saved = g_dwTraceFlags;
    Tracing() { g_dwTraceFlags = TRACE_ENABLED | TRACE_GROUP_DIGITS; }
    ~Tracing() { g_dwTraceFlags = saved; }
};

TEST(NamesWin32, WindowMessagesAndVariants)
{
    EXPECT_STREQ(GetWindowMessageName(0x0100), "WM_KEYDOWN");  // before its alias WM_KEYFIRST
    EXPECT_STREQ(GetWindowMessageName(0x0312), "WM_HOTKEY");
    EXPECT_STREQ(GetWindowMessageName(0x0401), "0x00000401");
    UINT registered = RegisterWindowMessageW(L"KEncTestMessage");
    // Windows hands out the number of a registered message at run time, so the expected text has
    // to be built from it.
    EXPECT_EQ(
        std::string(GetWindowMessageName(registered)), "Reg(0x" + [&] {
            char hex[16];
            snprintf(hex, sizeof(hex), "%08X", registered);
            return std::string(hex);
        }() + ")=KEncTestMessage");

    VARIANT value;
    VariantInit(&value);
    value.vt = VT_I2;
    value.iVal = -12;
    EXPECT_STREQ(GetVariantText(&value), "-12");
    value.vt = VT_R8;
    value.dblVal = 2.5;
    EXPECT_STREQ(GetVariantText(&value), "2.500000");
    value.vt = VT_BSTR;
    value.bstrVal = SysAllocString(L"text");
    EXPECT_STREQ(GetVariantText(&value), "text");
    // This frees the string and must come before vt is overwritten, or the BSTR would leak.
    VariantClear(&value);
    value.vt = VT_DATE;
    // VT_DATE is type 7 and gets the fallback text, which shows the type and the low 32 bits of
    // the value.
    value.lVal = 0x1234;
    EXPECT_STREQ(GetVariantText(&value), "(Type=       7,val=00001234)");
}

TEST(NamesWin32, Samples)
{
    Tracing tracing;
    EXPECT_STREQ(GetSampleText(nullptr), "NULL");
    FakeSample sample(100, 64);
    EXPECT_STREQ(GetSampleText(&sample), "NO TIME, 64");
    // Times count units of 100 ns: 15000000 is 1.5 s and 15400000 is 1.54 s.
    REFERENCE_TIME start = 15000000, stop = 15400000;
    sample.SetTime(&start, &stop);
    sample.sync = TRUE;
    sample.preroll = TRUE;
    EXPECT_STREQ(GetSampleText(&sample), "1.500s, 64, Preroll, Sync");
    EXPECT_STREQ(GetSampleTimesText(&sample), "1.500s, 1.540s");
    start = 0x7FFFFFFFFFFFFFFFLL;
    sample.SetTime(&start, &stop);
    EXPECT_STREQ(GetSampleStartText(&sample), "MAX_INT64");
}

// A filter without pins. Its class id is IID_IUnknown, an id for which the registry can hold a
// name.
struct Lonely : CBaseFilter {
    CCritSec lock;
    Lonely() : CBaseFilter(L"lonely", nullptr, &lock, IID_IUnknown) {}
    int GetPinCount() override { return 0; }
    CBasePin* GetPin(int) override { return nullptr; }
};

TEST(NamesWin32, Filters)
{
    Tracing tracing;
    auto* filter = new Lonely;
    // The count of a new base-class object is zero. This reference keeps it alive through the
    // calls below, and the Release at the end deletes it.
    filter->AddRef();
    // The name is set although there is no graph to join.
    filter->JoinFilterGraph(nullptr, L"alone");
    // IUnknown's class id has a registered name in any registry that knows COM.
    WCHAR registered[260] = L"";
    // Whether the id has a name depends on the machine, so the same lookup decides if Name2 is
    // expected.
    bool named = GetClsidName(IID_IUnknown, registered, 260);
    std::string text = GetFilterInfoText(filter);
    if (named) {
        // Copying wide characters one by one into a narrow string suits names in plain ASCII.
        EXPECT_EQ(text, "Filter=(Name=alone, CLSID={00000000-0000-0000-C000-000000000046}, Name2=" +
                            std::string(registered, registered + wcslen(registered)) + ")");
    } else {
        EXPECT_EQ(text, "Filter=(Name=alone, CLSID={00000000-0000-0000-C000-000000000046})");
    }
    // Asked through its interfaces, the object is recognized as a filter and described in the same
    // words.
    EXPECT_EQ(std::string(GetObjectInfoText(filter)), text);
    EXPECT_STREQ(GetObjectInfoText(nullptr), "Unknown");
    EXPECT_STREQ(GetPinInfoText(nullptr), "(NULL)");
    TraceFilterInfo("label", filter);  // must not fail with tracing on and nowhere to write
    filter->Release();
}

}  // namespace
