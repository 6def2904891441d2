// The COM object, persistence and property-page bases. Windows only.
#include "common/baseclasses/streams.h"

#include <gtest/gtest.h>

#include <string>

namespace {

// The counter is static because it is read after the object has gone.
struct Counted : CUnknown {
    static inline int destroyed = 0;
    Counted() : CUnknown(L"counted", nullptr) {}
    ~Counted() override { ++destroyed; }
};

TEST(Objects, UnknownCountsItsReferencesAndObjects)
{
    // Other objects may be alive in the process, so the count is compared with its value before
    // and not with zero.
    LONG before = CBaseObject::ObjectsActive();
    auto* object = new Counted;
    EXPECT_EQ(CBaseObject::ObjectsActive(), before + 1);
    // A new object has a count of zero; the query below adds the second reference.
    object->NonDelegatingAddRef();
    IUnknown* unknown = nullptr;
    ASSERT_EQ(object->NonDelegatingQueryInterface(IID_IUnknown, reinterpret_cast<void**>(&unknown)), S_OK);
    IUnknown* other = nullptr;
    // A refused query must also set the pointer to null, because callers may test that instead of
    // the result.
    EXPECT_EQ(object->NonDelegatingQueryInterface(IID_IStream, reinterpret_cast<void**>(&other)),
              E_NOINTERFACE);
    EXPECT_EQ(other, nullptr);
    EXPECT_EQ(unknown->Release(), 1u);  // the IUnknown is the object's own
    EXPECT_EQ(Counted::destroyed, 0);
    // The last reference goes here, which deletes the object; it must not be touched afterwards.
    EXPECT_EQ(object->NonDelegatingRelease(), 0u);
    EXPECT_EQ(Counted::destroyed, 1);
    EXPECT_EQ(CBaseObject::ObjectsActive(), before);
}

// Two words behind the version text.
struct Settings : CUnknown, CPersistStream {
    DWORD words[2] = {7, 9};
    Settings() : CUnknown(L"settings", nullptr), CPersistStream(nullptr, nullptr) {}
    // Supplies the public IUnknown methods that the interface behind CPersistStream leaves open,
    // by passing them on to the owner.
    DECLARE_IUNKNOWN
    STDMETHODIMP GetClassID(CLSID* clsid) override
    {
        *clsid = GUID_NULL;
        return S_OK;
    }
    DWORD GetSoftwareVersion() override { return 1; }
    HRESULT WriteToStream(IStream* stream) override { return stream->Write(words, sizeof(words), nullptr); }
    HRESULT ReadFromStream(IStream* stream) override { return stream->Read(words, sizeof(words), nullptr); }
    // Counts the two words alone; GetSizeMax adds the room for the version text.
    int SizeMax() override { return sizeof(words); }
};

TEST(Objects, PersistStreamWritesTheVersionFirst)
{
    Settings settings;
    IStream* stream = nullptr;
    // TRUE ties the memory to the stream, so the final Release frees both.
    ASSERT_EQ(CreateStreamOnHGlobal(nullptr, TRUE, &stream), S_OK);
    ASSERT_EQ(settings.Save(stream, TRUE), S_OK);
    ULARGE_INTEGER size{};
    ASSERT_EQ(settings.GetSizeMax(&size), S_OK);
    // The version text takes 12 wide characters of 2 bytes, 24 in all, and the two words take 8.
    EXPECT_EQ(size.QuadPart, 24u + 8);

    STATSTG stat{};
    stream->Stat(&stat, STATFLAG_NONAME);
    EXPECT_EQ(stat.cbSize.QuadPart, 32u);
    LARGE_INTEGER start{};
    stream->Seek(start, STREAM_SEEK_SET, nullptr);
    WCHAR text[12];
    stream->Read(text, sizeof(text), nullptr);
    // The version is written as eleven digits and a space without a terminator, so the length has
    // to be passed along.
    EXPECT_EQ(std::wstring(text, 12), L"00000000001 ");

    Settings loaded;
    // The defaults are the very values that were saved; without clearing them, a Load that reads
    // nothing would pass.
    loaded.words[0] = loaded.words[1] = 0;
    // Save and the read above moved the stream's position, and Load reads from wherever it stands.
    stream->Seek(start, STREAM_SEEK_SET, nullptr);
    ASSERT_EQ(loaded.Load(stream), S_OK);
    EXPECT_EQ(loaded.words[0], 7u);
    EXPECT_EQ(loaded.words[1], 9u);
    EXPECT_EQ(loaded.IsDirty(), S_FALSE);
    loaded.SetDirty(TRUE);
    EXPECT_EQ(loaded.IsDirty(), S_OK);
    stream->Release();
}

// Lives on the test's stack, so AddRef and Release return fixed numbers and delete nothing. It
// must outlast the page that is given its pointer.
class Site : public IPropertyPageSite {
public:
    DWORD status = 0;
    STDMETHODIMP QueryInterface(REFIID riid, void** ppv) override
    {
        if (riid == IID_IUnknown || riid == IID_IPropertyPageSite) {
            *ppv = this;
            return S_OK;
        }
        *ppv = nullptr;
        return E_NOINTERFACE;
    }
    STDMETHODIMP_(ULONG) AddRef() override { return 2; }
    STDMETHODIMP_(ULONG) Release() override { return 1; }
    // Keeps the latest flags, by which the test sees that the page reported a change.
    STDMETHODIMP OnStatusChange(DWORD flags) override
    {
        status = flags;
        return S_OK;
    }
    STDMETHODIMP GetLocaleID(LCID*) override { return E_NOTIMPL; }
    STDMETHODIMP GetPageContainer(IUnknown**) override { return E_NOTIMPL; }
    STDMETHODIMP TranslateAccelerator(MSG*) override { return E_NOTIMPL; }
};

// Logs its notifications in a static string, which can still be read after the page is deleted.
// The comma operator appends the word and then yields S_OK.
class Page : public CBasePropertyPage {
public:
    static inline std::string calls;
    Page() : CBasePropertyPage(L"page", nullptr, 101, 102) {}
    HRESULT OnConnect(IUnknown*) override { return calls += "connect ", S_OK; }
    HRESULT OnDisconnect() override { return calls += "disconnect ", S_OK; }
    HRESULT OnActivate() override { return calls += "activate ", S_OK; }
    HRESULT OnDeactivate() override { return calls += "deactivate ", S_OK; }
    HRESULT OnApplyChanges() override { return calls += "apply ", S_OK; }
    INT_PTR OnReceiveMessage(HWND hwnd, UINT message, WPARAM wParam, LPARAM lParam) override
    {
        // An edit control sends EN_CHANGE to its parent dialog when its text changes. Marking the
        // page dirty here informs the site; other messages go on to the base class.
        if (message == WM_COMMAND && LOWORD(wParam) == 1001 && HIWORD(wParam) == EN_CHANGE) {
            SetDirty();
            return TRUE;
        }
        return CBasePropertyPage::OnReceiveMessage(hwnd, message, wParam, lParam);
    }
};

TEST(Objects, PropertyPageShowsItsDialog)
{
    Page::calls.clear();
    Site site;
    auto* page = new Page;
    page->NonDelegatingAddRef();
    IPropertyPage* face = nullptr;
    ASSERT_EQ(page->NonDelegatingQueryInterface(IID_IPropertyPage, reinterpret_cast<void**>(&face)), S_OK);
    EXPECT_EQ(face->SetPageSite(&site), S_OK);
    // The page serves as its own object, since OnConnect does not look at what it is given.
    IUnknown* object = face;
    EXPECT_EQ(face->SetObjects(1, &object), S_OK);

    PROPPAGEINFO info{};
    ASSERT_EQ(face->GetPageInfo(&info), S_OK);
    EXPECT_EQ(std::wstring(info.pszTitle), L"Test Page");
    EXPECT_GT(info.size.cx, 0);
    EXPECT_GT(info.size.cy, 0);
    // The title was allocated for the caller, who has to free it.
    CoTaskMemFree(info.pszTitle);

    // The dialog needs a parent window. The frame has no WS_VISIBLE style, so nothing appears on
    // the screen.
    HWND frame = CreateWindowExW(0, L"STATIC", L"frame", WS_OVERLAPPEDWINDOW, 0, 0, 400, 300, nullptr,
                                 nullptr, nullptr, nullptr);
    ASSERT_NE(frame, nullptr);
    RECT rect = {0, 0, 300, 150};
    ASSERT_EQ(face->Activate(frame, &rect, FALSE), S_OK);
    // The tab key keeps moving between the page's controls whatever the frame does to the style.
    LONG_PTR style = GetWindowLongPtrW(page->GetWindow(), GWL_EXSTYLE);
    SetWindowLongPtrW(page->GetWindow(), GWL_EXSTYLE, style & ~WS_EX_CONTROLPARENT);
    // The flag was just removed, so finding it set means that the page put it back while the style
    // was changing.
    EXPECT_TRUE(GetWindowLongPtrW(page->GetWindow(), GWL_EXSTYLE) & WS_EX_CONTROLPARENT);
    HWND edit = GetDlgItem(page->GetWindow(), 1001);
    ASSERT_NE(edit, nullptr);
    EXPECT_EQ(face->IsPageDirty(), S_FALSE);
    // The notification runs before this call returns: EN_CHANGE reaches OnReceiveMessage, which
    // calls SetDirty, which calls the site. No message loop is needed.
    SetWindowTextW(edit, L"changed");  // the edit control tells its dialog
    EXPECT_EQ(face->IsPageDirty(), S_OK);
    EXPECT_EQ(site.status, static_cast<DWORD>(PROPPAGESTATUS_DIRTY));
    EXPECT_EQ(face->Apply(), S_OK);
    EXPECT_EQ(face->IsPageDirty(), S_FALSE);
    EXPECT_EQ(face->Deactivate(), S_OK);
    // Deactivate destroys the dialog, and the window handle has to be reset with it.
    EXPECT_EQ(page->GetWindow(), nullptr);
    EXPECT_EQ(face->SetObjects(0, nullptr), S_OK);
    face->Release();
    page->NonDelegatingRelease();
    DestroyWindow(frame);
    // SetObjects with no objects logs one disconnect and the page's final release the other, so
    // the log is read after both references are gone.
    EXPECT_EQ(Page::calls, "connect activate apply deactivate disconnect disconnect ");
}

}  // namespace
