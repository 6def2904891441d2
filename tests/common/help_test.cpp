// Help for property sheets. Windows only.
#include "common/help/help.h"

#include <gtest/gtest.h>

#include <set>
#include <string>
#include <vector>

#include "common/help/helptext.h"

namespace {

// A sheet whose window procedure reports the user data it sees.
LONG_PTR g_SeenUserData = 0;

LRESULT CALLBACK SheetProc(HWND hwnd, UINT message, WPARAM wParam, LPARAM lParam)
{
    if (message == WM_APP) {
        g_SeenUserData = GetWindowLongPtrW(hwnd, GWLP_USERDATA);
        return 1;
    }
    return DefWindowProcW(hwnd, message, wParam, lParam);
}

TEST(Help, OneHookPerSheetThatLeavesTheSheetsUserDataAlone)
{
    WNDCLASSW type{};
    type.lpfnWndProc = SheetProc;
    type.hInstance = GetModuleHandleW(nullptr);
    type.lpszClassName = L"HelpTestSheet";
    RegisterClassW(&type);
    HWND sheet = CreateWindowExW(0, L"HelpTestSheet", L"sheet", WS_OVERLAPPEDWINDOW, 0, 0, 300, 200, nullptr,
                                 nullptr, type.hInstance, nullptr);
    ASSERT_NE(sheet, nullptr);
    HWND first = CreateWindowExW(0, L"STATIC", L"", WS_CHILD, 0, 0, 10, 10, sheet, nullptr, nullptr, nullptr);
    HWND second =
        CreateWindowExW(0, L"STATIC", L"", WS_CHILD, 0, 0, 10, 10, sheet, nullptr, nullptr, nullptr);
    // User data that points nowhere: the hook must not look inside it.
    SetWindowLongPtrW(sheet, GWLP_USERDATA, 0x10);
    auto original = GetWindowLongPtrW(sheet, GWLP_WNDPROC);

    ASSERT_EQ(InstallHelpHook(first, L"KOVA MF H265 Encoder", TRUE), S_OK);
    auto hooked = GetWindowLongPtrW(sheet, GWLP_WNDPROC);
    EXPECT_NE(hooked, original);
    ASSERT_EQ(InstallHelpHook(second, L"KOVA MF H265 Encoder", TRUE), S_OK);
    EXPECT_EQ(GetWindowLongPtrW(sheet, GWLP_WNDPROC), hooked);
    EXPECT_EQ(SendMessageW(sheet, WM_APP, 0, 0), 1);
    EXPECT_EQ(g_SeenUserData, 0x10);

    EXPECT_EQ(RemoveHelpHook(second), S_OK);
    EXPECT_EQ(GetWindowLongPtrW(sheet, GWLP_WNDPROC), original);
    EXPECT_EQ(RemoveHelpHook(first), S_OK);  // nothing left to remove
    EXPECT_EQ(GetWindowLongPtrW(sheet, GWLP_USERDATA), 0x10);
    DestroyWindow(sheet);
}

// A world in which the help lookup finds what the test puts there.
struct World {
    bool shellOpensAddresses = false;
    bool hasPath = true;
    bool pathTooLong = false;
    std::wstring path;
    std::set<std::wstring> files;
    std::vector<std::wstring> opened;
    std::vector<std::wstring> messages;

    HelpActions Actions()
    {
        HelpActions actions;
        actions.openAddress = [this](const std::wstring& address) {
            opened.push_back(address);
            return shellOpensAddresses || files.count(address) > 0;
        };
        actions.openTopic = [this](const std::wstring& chm, const std::wstring& topic) {
            opened.push_back(chm + topic);
            return true;
        };
        actions.exists = [this](const std::wstring& file) { return files.count(file) > 0; };
        actions.readPath = [this](std::wstring* folders, bool* tooLong) {
            *folders = path;
            *tooLong = pathTooLong;
            return hasPath && !pathTooLong;
        };
        actions.moduleFolder = [] { return std::wstring(L"C:\\module\\"); };
        actions.showMessage = [this](const std::wstring& text, const std::wstring& caption) {
            messages.push_back(caption + L": " + text);
        };
        return actions;
    }
};

TEST(Help, OnlineFirst)
{
    World world;
    world.shellOpensAddresses = true;
    EXPECT_EQ(ShowFilterHelpWith(L"KOVA MF H265 Encoder 1.0 [beta]", TRUE, world.Actions()), 0);
    ASSERT_EQ(world.opened.size(), 1u);
    EXPECT_EQ(world.opened[0],
              L"https://help.kova.example/v23/multimedia/transforms/KOVA-H265-Encoder-1-0-(beta).html");
    world.opened.clear();
    ShowFilterHelpWith(L"KOVA MF Muxer", FALSE, world.Actions());
    EXPECT_EQ(world.opened[0], L"https://help.kova.example/v23/multimedia/filters/KOVA-MF-Muxer.html");
}

TEST(Help, OfflineFromTheFoldersInOrder)
{
    World world;
    world.path = L"C:\\first;C:\\second\\;";
    world.files = {L"C:\\second\\kvfilters.chm", L"C:\\first\\Filters\\KOVAMuxer_UI.htm"};
    EXPECT_EQ(ShowFilterHelpWith(L"KOVA Muxer", FALSE, world.Actions()), 0);
    // The first folder's loose page comes before the second folder's help file.
    EXPECT_EQ(world.opened.back(), L"C:\\first\\Filters\\KOVAMuxer_UI.htm");

    world.files = {L"C:\\second\\kvfilters.chm"};
    world.opened.clear();
    EXPECT_EQ(ShowFilterHelpWith(L"KOVA Muxer", FALSE, world.Actions()), 0);
    EXPECT_EQ(world.opened.back(), L"C:\\second\\kvfilters.chm::/Filters/KOVAMuxer.htm");

    world.files = {L"C:\\module\\Filters\\KOVAH265Encoder.htm", L"C:\\second\\kvfilters.chm"};
    world.opened.clear();
    EXPECT_EQ(ShowFilterHelpWith(L"KOVA MF H265 Encoder", TRUE, world.Actions()), 0);  // no KvTransforms.chm
    EXPECT_EQ(world.opened.back(), L"C:\\module\\Filters\\KOVAH265Encoder.htm");
}

TEST(Help, FailuresSayWhy)
{
    World world;
    world.hasPath = false;
    EXPECT_EQ(ShowFilterHelpWith(L"KOVA Muxer", FALSE, world.Actions()), -3);
    world.pathTooLong = true;
    EXPECT_EQ(ShowFilterHelpWith(L"KOVA Muxer", FALSE, world.Actions()), -2);
    EXPECT_EQ(ShowFilterHelpWith(std::wstring(300, L'x').c_str(), FALSE, world.Actions()), -2);

    World empty;
    empty.path = L"C:\\nothing";
    EXPECT_EQ(ShowFilterHelpWith(L"KOVA Muxer", FALSE, empty.Actions()), -1);
    ASSERT_EQ(empty.messages.size(), 1u);
    EXPECT_EQ(empty.messages[0],
              L"KOVA Muxer: The following help files were not found in the help path(s): \n\n- "
              L"...\\Filters\\KOVAMuxer.htm"
              L"\n- ...\\Filters\\KOVAMuxer_UI.htm\n- ...\\kvfilters.chm\n");
}

TEST(Help, PageNamesAndFields)
{
    WCHAR page[300];
    ASSERT_EQ(GetHelpPageName(L"KOVA H265 Encoder", page, 1, 300), 0);
    EXPECT_STREQ(page, L"KOVAH265Encoder_UI.htm");
    EXPECT_EQ(GetHelpPageName(std::wstring(261, L'a').c_str(), page, 0, 300), -1);
    EXPECT_EQ(GetHelpPageName(L"long name", page, 0, 5), -1);

    PROPPAGEINFO info{};
    FillPageHelpInfo(&info, L"Encoder Settings");
    ASSERT_NE(info.pszHelpFile, nullptr);
    EXPECT_STREQ(info.pszHelpFile, L"EncoderSettings.htm");
    CoTaskMemFree(info.pszHelpFile);
    FillPageHelpInfo(&info, std::wstring(270, L'a').c_str());
    EXPECT_STREQ(info.pszHelpFile, L"");
    CoTaskMemFree(info.pszHelpFile);

    EXPECT_EQ(CountFields(L"a;b;"), 2);
    EXPECT_EQ(CountFields(L""), 0);
    WCHAR field[8];
    EXPECT_EQ(GetField(L"a;bc;", 1, field, 8), 0);
    EXPECT_STREQ(field, L"bc");
    EXPECT_EQ(GetField(L"a;bc;", 2, field, 8), -2);
    EXPECT_EQ(GetField(L"a;toolongfield", 1, field, 8), -2);
    EXPECT_EQ(GetField(nullptr, 0, field, 8), -1);

    EXPECT_EQ(GetAboutLink(L"KOVA H.265 Encoder (64-bit)"),
              L"https://www.kova.example/product?name=KOVA-H-265-Encoder&SrcOrigin=KOVA-H-265-Encoder");
}

}  // namespace
