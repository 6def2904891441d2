// Both property pages in a real property frame: the settings page is worked through its controls and the
// About page shows the version; a picture of each is left in bin/screenshots/. Apply of the settings page
// changes and stores the settings.
#include "tests/system/encoder_host.h"

#include <commctrl.h>
#include <olectl.h>
#include <prsht.h>

#include <atomic>
#include <cstdio>
#include <cwchar>
#include <functional>
#include <string>
#include <thread>

namespace {

// Works dialogs from outside: windows are found by enumeration and their controls driven by
// messages, as a user's clicks would. One test runs the system's property frame on a second thread
// and checks texts and screenshots; the other hosts the settings page itself and follows the same
// seven control changes through Apply into the transform's properties and a newly created encoder.
// Both reset the transform first, because the expected texts and values start from the defaults.
// Stored settings outlive an encoder, so the second test ends by writing the defaults back.
constexpr wchar_t FRAME_CAPTION[] = L"Encoder pages under test";

// Tries up to 200 times with 50 ms between, so it gives up after about 10 seconds and returns
// null, which callers have to check.
HWND WaitForWindow(const std::function<HWND()>& find)
{
    for (int i = 0; i < 200; ++i) {
        if (HWND w = find()) {
            return w;
        }
        Sleep(50);
    }
    return nullptr;
}

// Carries the search into the enumeration callback and the result out. An id of 0 or a null text
// switches that criterion off.
struct ChildSearch {
    int id;
    const wchar_t* text;
    HWND found;
};

// Returning FALSE stops the enumeration, so the first match wins; TRUE moves on to the next
// window.
BOOL CALLBACK FindChild(HWND hwnd, LPARAM lParam)
{
    // NOLINTNEXTLINE(performance-no-int-to-ptr): the enumeration passes its caller's pointer so
    auto* search = reinterpret_cast<ChildSearch*>(lParam);
    // Requiring visibility makes a wait for an id also a wait for its page to be shown, and skips
    // controls on a hidden tab.
    if (search->id && GetDlgCtrlID(hwnd) == search->id && IsWindowVisible(hwnd)) {
        search->found = hwnd;
        return FALSE;
    }
    // Ampersands mark the access key in a caption, so "&Cancel" has to match "Cancel". Captions
    // are cut at 63 characters before the comparison.
    if (search->text) {
        wchar_t text[64] = {};
        GetWindowTextW(hwnd, text, 64);
        std::wstring plain;
        for (const wchar_t* p = text; *p; ++p) {
            if (*p != L'&') {
                plain += *p;
            }
        }
        if (plain == search->text) {
            search->found = hwnd;
            return FALSE;
        }
    }
    return TRUE;
}

HWND Child(HWND frame, int id)
{
    ChildSearch search{id, nullptr, nullptr};
    EnumChildWindows(frame, FindChild, reinterpret_cast<LPARAM>(&search));
    return search.found;
}

HWND ButtonNamed(HWND frame, const wchar_t* text)
{
    ChildSearch search{0, text, nullptr};
    EnumChildWindows(frame, FindChild, reinterpret_cast<LPARAM>(&search));
    return search.found;
}

// CB_SETCURSEL moves the selection without telling the parent, so the CBN_SELCHANGE that a user's
// choice would cause is sent by hand. Without it the page would not learn of the change. The index
// counts from 0.
void Select(HWND combo, int index)
{
    SendMessageW(combo, CB_SETCURSEL, index, 0);
    SendMessageW(GetParent(combo), WM_COMMAND, MAKEWPARAM(GetDlgCtrlID(combo), CBN_SELCHANGE),
                 reinterpret_cast<LPARAM>(combo));
}

// The window as it is on the screen, as a 24-bit bitmap file.
bool Screenshot(HWND window, const std::wstring& path)
{
    // The copy is taken from the screen, not from the window, so the window needs time to be
    // painted there first.
    RedrawWindow(window, nullptr, nullptr, RDW_INVALIDATE | RDW_UPDATENOW | RDW_ALLCHILDREN);
    Sleep(300);
    RECT r{};
    GetWindowRect(window, &r);
    const int w = r.right - r.left, h = r.bottom - r.top;
    HDC screen = GetDC(nullptr);
    HDC memory = CreateCompatibleDC(screen);
    HBITMAP bitmap = CreateCompatibleBitmap(screen, w, h);
    HGDIOBJ old = SelectObject(memory, bitmap);
    BitBlt(memory, 0, 0, w, h, screen, r.left, r.top, SRCCOPY);
    // GetDIBits requires that the bitmap is not selected into a device context, so it is taken out
    // before the pixels are read.
    SelectObject(memory, old);
    BITMAPINFOHEADER info{};
    info.biSize = sizeof(info);
    info.biWidth = w;
    info.biHeight = h;
    info.biPlanes = 1;
    info.biBitCount = 24;
    // Bitmap rows are padded to a multiple of 4 bytes: a width of 321 gives 963 bytes of pixels
    // and a stride of 964.
    const int stride = (w * 3 + 3) & ~3;
    std::string pixels(static_cast<size_t>(stride) * h, '\0');
    // The positive biHeight asks for the bottom row first, the order in which the file stores
    // them. At 24 bits there is no colour table, so the bare header is enough behind the cast.
    GetDIBits(memory, bitmap, 0, h, pixels.data(), reinterpret_cast<BITMAPINFO*>(&info), DIB_RGB_COLORS);
    DeleteObject(bitmap);
    DeleteDC(memory);
    ReleaseDC(nullptr, screen);
    BITMAPFILEHEADER file{};
    file.bfType = 0x4D42;
    file.bfOffBits = sizeof(file) + sizeof(info);
    file.bfSize = file.bfOffBits + static_cast<DWORD>(pixels.size());
    FILE* f = _wfopen(path.c_str(), L"wb");
    if (!f) {
        return false;
    }
    std::fwrite(&file, sizeof(file), 1, f);
    std::fwrite(&info, sizeof(info), 1, f);
    std::fwrite(pixels.data(), 1, pixels.size(), f);
    std::fclose(f);
    return true;
}

std::wstring ScreenshotPath(const wchar_t* name)
{
    std::wstring folder = LibraryPath();
    // Keeps the library's folder with its trailing separator. Without any separator, npos + 1
    // wraps to 0 and the path becomes relative.
    folder.resize(folder.find_last_of(L"\\/") + 1);
    folder += L"screenshots";
    // The result is ignored because the folder normally exists from the second screenshot on; a
    // real failure shows when the file cannot be opened.
    CreateDirectoryW(folder.c_str(), nullptr);
    return folder + L"\\" + name;
}

// The frame's title holds the caption, in whatever words the system puts around it.
BOOL CALLBACK FindFrame(HWND hwnd, LPARAM lParam)
{
    wchar_t title[256] = {};
    GetWindowTextW(hwnd, title, 256);
    if (std::wcsstr(title, FRAME_CAPTION) && IsWindowVisible(hwnd)) {
        *reinterpret_cast<HWND*>(lParam) = hwnd;  // NOLINT(performance-no-int-to-ptr): as above
        return FALSE;
    }
    return TRUE;
}

HWND FindPropertyFrame()
{
    HWND found = nullptr;
    EnumWindows(FindFrame, reinterpret_cast<LPARAM>(&found));
    return found;
}

class PagesTest : public EncoderTest {};

TEST_F(PagesTest, BothPagesOpenInThePropertyFrameAndWorkTheirControls)
{
    // The frame creates the pages through COM from their class ids, so the library has to be
    // registered first.
    ASSERT_EQ(RunRegsvr32(L""), 0u);
    ComPtr<IMFTransform> transform;
    ASSERT_EQ(CreateEncoder(&transform), S_OK);
    ASSERT_EQ(CallMethod(transform.Get(), L"ResetToDefaults", {Long(0)}), S_OK);
    ComPtr<ISpecifyPropertyPages> specify;
    ASSERT_EQ(transform->QueryInterface(IID_PPV_ARGS(&specify)), S_OK);
    CAUUID pages{};
    ASSERT_EQ(specify->GetPages(&pages), S_OK);

    // The frame is modal: it runs on a thread of its own, and this thread works its controls.
    std::atomic<HRESULT> frameResult{E_PENDING};
    // The lambda borrows transform, pages and frameResult by reference, so the thread must be
    // joined before any of them goes away. The thread enters an apartment of its own for the
    // frame's windows.
    std::thread frameThread([&] {
        CoInitializeEx(nullptr, COINIT_APARTMENTTHREADED);
        IUnknown* object = transform.Get();
        frameResult = OleCreatePropertyFrame(nullptr, 10, 10, FRAME_CAPTION, 1, &object, pages.cElems,
                                             pages.pElems, 0, 0, nullptr);
        CoUninitialize();
    });
    HWND frame = WaitForWindow(FindPropertyFrame);
    HWND quality = frame ? WaitForWindow([&] { return Child(frame, 1005); }) : nullptr;
    // From here to the join the checks are EXPECT, not ASSERT: an early return would destroy a
    // thread that is still joinable, which terminates the process.
    EXPECT_TRUE(frame && quality) << "the settings page did not open";
    if (frame && quality) {
        HWND page = GetParent(quality);
        wchar_t text[64] = {};
        GetDlgItemTextW(page, 1006, text, 64);
        EXPECT_STREQ(text, L"GOP length: 23");
        GetDlgItemTextW(page, 1014, text, 64);
        EXPECT_STREQ(text, L"Software encoding only");

        Select(quality, 9);                                // quality factor 10
        SendMessageW(Child(frame, 1007), BM_CLICK, 0, 0);  // rate driven
        SetWindowTextW(Child(frame, 1009), L"1500");       // kbit/s
        Select(Child(frame, 1010), 13);                    // 25 frames per second
        Select(Child(frame, 1015), 2);                     // hvc1
        // This choice also changes the label: "GOP length: 23" before, "Group Of Picture length:
        // 30" once entry 30 is selected.
        SendMessageW(Child(frame, 1013), BM_CLICK, 0, 0);  // the group length in pictures
        Select(Child(frame, 1003), 30);
        GetDlgItemTextW(page, 1006, text, 64);
        EXPECT_STREQ(text, L"Group Of Picture length: 30");
        EXPECT_TRUE(Screenshot(frame, ScreenshotPath(L"settings_page.bmp")));

        HWND tabs = FindWindowExW(frame, nullptr, WC_TABCONTROLW, nullptr);
        EXPECT_TRUE(tabs);
        if (tabs) {
            // Unlike TCM_SETCURSEL, this message makes the tab control notify its parent, and the
            // frame needs that to switch pages.
            SendMessageW(tabs, TCM_SETCURFOCUS, 1, 0);
        }
        HWND about = tabs ? WaitForWindow([&] { return Child(frame, 201); }) : nullptr;
        EXPECT_TRUE(about) << "the About page did not open";
        if (about) {
            wchar_t aboutText[512] = {};
            GetWindowTextW(about, aboutText, 512);
            EXPECT_NE(std::wstring(aboutText).find(L"Version 1.0.0.530"), std::wstring::npos);
            EXPECT_TRUE(Screenshot(frame, ScreenshotPath(L"about_page.bmp")));
        }
        SendMessageW(ButtonNamed(frame, L"Cancel"), BM_CLICK, 0, 0);
    }
    // If Cancel did not close the frame, or its controls never appeared, the modal loop would
    // still run and the join would wait forever.
    if (frame && FindPropertyFrame()) {
        PostMessageW(frame, WM_CLOSE, 0, 0);
    }
    frameThread.join();
    // The array from GetPages belongs to the caller. It is freed only after the join because the
    // frame reads it on the other thread.
    CoTaskMemFree(pages.pElems);
    EXPECT_EQ(frameResult.load(), S_OK);
}

// A page site of the simplest kind: it hosts one page in a window of its own and notes what the page reports.
class PageSite final : public IPropertyPageSite {
public:
    STDMETHODIMP QueryInterface(REFIID riid, void** ppv) override
    {
        // No reference is counted: the site lives on the test's stack and AddRef and Release
        // return constants. It therefore has to outlive the page's use of it, which ends with
        // SetPageSite(nullptr).
        if (riid == IID_IUnknown || riid == IID_IPropertyPageSite) {
            *ppv = this;
            return S_OK;
        }
        *ppv = nullptr;
        return E_NOINTERFACE;
    }
    STDMETHODIMP_(ULONG) AddRef() override { return 2; }
    STDMETHODIMP_(ULONG) Release() override { return 1; }
    STDMETHODIMP OnStatusChange(DWORD flags) override
    {
        // Once set, the flag stays set; later reports without the dirty bit do not clear it.
        dirty = dirty || (flags & PROPPAGESTATUS_DIRTY);
        return S_OK;
    }
    STDMETHODIMP GetLocaleID(LCID* pLocaleID) override
    {
        *pLocaleID = LOCALE_USER_DEFAULT;
        return S_OK;
    }
    STDMETHODIMP GetPageContainer(IUnknown** ppUnk) override
    {
        *ppUnk = nullptr;
        return E_NOTIMPL;
    }
    STDMETHODIMP TranslateAccelerator(MSG*) override { return S_FALSE; }

    bool dirty = false;
};

// Wine's frame never hands its Apply button to the pages (it calls no IPropertyPage::Apply), so the settings
// page is hosted here as any frame hosts it, and Apply is what a frame's Apply button calls.
TEST_F(PagesTest, ApplyOfTheSettingsPageChangesTheSettingsAndStoresThem)
{
    ComPtr<IMFTransform> transform;
    ASSERT_EQ(CreateEncoder(&transform), S_OK);
    ASSERT_EQ(CallMethod(transform.Get(), L"ResetToDefaults", {Long(0)}), S_OK);
    ComPtr<IPropertyPage> page;
    ASSERT_EQ(CreateFromLibrary(LibraryPath(), CLSID_SettingsPage, IID_PPV_ARGS(&page)), S_OK);
    HWND host = CreateWindowExW(0, L"STATIC", L"settings page host", WS_OVERLAPPEDWINDOW | WS_VISIBLE, 0, 0,
                                600, 500, nullptr, nullptr, nullptr, nullptr);
    ASSERT_TRUE(host);
    PageSite site;
    // The page gets its site and its object before Activate, so both are in place when its
    // controls are created and filled.
    ASSERT_EQ(page->SetPageSite(&site), S_OK);
    IUnknown* object = transform.Get();
    ASSERT_EQ(page->SetObjects(1, &object), S_OK);
    PROPPAGEINFO info{};
    ASSERT_EQ(page->GetPageInfo(&info), S_OK);
    EXPECT_STREQ(info.pszTitle, L"Encoder Settings");
    // GetPageInfo hands over strings that the caller must free; CoTaskMemFree accepts null for
    // those left out.
    CoTaskMemFree(info.pszTitle);
    CoTaskMemFree(info.pszDocString);
    CoTaskMemFree(info.pszHelpFile);
    const RECT area{0, 0, 580, 460};
    ASSERT_EQ(page->Activate(host, &area, FALSE), S_OK);
    ASSERT_EQ(page->Show(SW_SHOW), S_OK);
    HWND quality = Child(host, 1005);
    ASSERT_TRUE(quality);
    EXPECT_EQ(page->IsPageDirty(), S_FALSE);

    // The same choices as in the frame test, so the values checked after Apply can be read against
    // its notes.
    Select(quality, 9);
    SendMessageW(Child(host, 1007), BM_CLICK, 0, 0);
    SetWindowTextW(Child(host, 1009), L"1500");
    Select(Child(host, 1010), 13);
    Select(Child(host, 1015), 2);
    SendMessageW(Child(host, 1013), BM_CLICK, 0, 0);
    Select(Child(host, 1003), 30);
    EXPECT_TRUE(site.dirty);
    EXPECT_EQ(page->IsPageDirty(), S_OK);
    // Nothing changes before Apply.
    VARIANT v;
    ASSERT_EQ(GetProperty(transform.Get(), L"QualityFactor", &v), S_OK);
    EXPECT_EQ(v.lVal, 28);
    ASSERT_EQ(page->Apply(), S_OK);
    EXPECT_EQ(page->IsPageDirty(), S_FALSE);
    // The page goes before its surroundings: its window closes while the host still exists, then
    // it lets go of the transform and of the site on the stack.
    page->Deactivate();
    page->SetObjects(0, nullptr);
    page->SetPageSite(nullptr);
    DestroyWindow(host);

    ASSERT_EQ(GetProperty(transform.Get(), L"QualityFactor", &v), S_OK);
    EXPECT_EQ(v.lVal, 10);
    ASSERT_EQ(GetProperty(transform.Get(), L"EnableRateControl", &v), S_OK);
    EXPECT_EQ(v.boolVal, VARIANT_TRUE);
    ASSERT_EQ(GetProperty(transform.Get(), L"BitRate", &v), S_OK);
    // The page takes kbit/s and the property holds bit/s: 1500 becomes 1,500,000.
    EXPECT_EQ(v.lVal, 1500000);
    ASSERT_EQ(GetProperty(transform.Get(), L"FrameRate", &v), S_OK);
    EXPECT_EQ(v.fltVal, 25.0f);
    ASSERT_EQ(GetProperty(transform.Get(), L"OutputFormat", &v), S_OK);
    EXPECT_EQ(v.lVal, 2);
    ASSERT_EQ(GetProperty(transform.Get(), L"IFrameIntervalUnit", &v), S_OK);
    EXPECT_EQ(v.lVal, 1);
    ASSERT_EQ(GetProperty(transform.Get(), L"IFrameInterval", &v), S_OK);
    EXPECT_EQ(v.lVal, 30);

    // Apply stored them for the next encoder too; the defaults go back for the tests after this one.
    ComPtr<IMFTransform> next;
    ASSERT_EQ(CreateEncoder(&next), S_OK);
    ASSERT_EQ(GetProperty(next.Get(), L"BitRate", &v), S_OK);
    EXPECT_EQ(v.lVal, 1500000);
    // The reset changes only this encoder's settings; the write after it puts them in the store.
    // Without both, later encoders would start with 1,500,000 bit/s and the other values applied
    // here.
    ASSERT_EQ(CallMethod(next.Get(), L"ResetToDefaults", {Long(0)}), S_OK);
    ASSERT_EQ(CallMethod(next.Get(), L"WriteToRegistry"), S_OK);
}

}  // namespace
