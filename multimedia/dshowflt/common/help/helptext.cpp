#include "common/help/helptext.h"

#include <cwchar>

const WCHAR HELP_SITE[] = L"https://help.kova.example/";

namespace {

const WCHAR ABOUT_LINK[] = L"https://www.kova.example/product?name=";

}  // namespace

std::wstring RemoveChar(const std::wstring& text, WCHAR c)
{
    std::wstring out;
    for (WCHAR ch : text) {
        if (ch != c) {
            out += ch;
        }
    }
    return out;
}

std::wstring CollapseMF(const std::wstring& text)
{
    std::wstring out = text;
    for (size_t at = out.find(L" MF "); at != std::wstring::npos; at = out.find(L" MF ", at + 1)) {
        out.replace(at, 4, L" ");
    }
    return out;
}

std::wstring ReplaceChar(const std::wstring& text, WCHAR from, WCHAR to)
{
    std::wstring out = text;
    for (WCHAR& ch : out) {
        if (ch == from) {
            ch = to;
        }
    }
    return out;
}

int CountFields(const WCHAR* list)
{
    if (!list || !*list) {
        return 0;
    }
    int count = 1;
    for (const WCHAR* p = list; *p; ++p) {
        if (*p == L';' && p[1]) {
            ++count;
        }
    }
    return count;
}

int GetField(const WCHAR* list, int n, WCHAR* out, int size)
{
    if (!list || !out || size <= 0 || n < 0) {
        return -1;
    }
    if (n >= CountFields(list)) {
        return -2;
    }
    const WCHAR* start = list;
    for (int field = 0; field < n; ++field) {
        start = wcschr(start, L';');
        if (!start) {
            return -2;
        }
        ++start;
    }
    const WCHAR* end = wcschr(start, L';');
    size_t length = end ? static_cast<size_t>(end - start) : wcslen(start);
    if (length >= static_cast<size_t>(size)) {
        out[0] = 0;
        return -2;
    }
    wmemcpy(out, start, length);
    out[length] = 0;
    return 0;
}

int GetHelpPageName(const WCHAR* name, WCHAR* out, int ui, int size)
{
    if (!name || !out || size <= 0) {
        return -1;
    }
    out[0] = 0;
    if (wcslen(name) > MAX_PATH) {
        return -1;
    }
    std::wstring page = RemoveChar(name, L' ') + (ui == 1 ? L"_UI" : L"") + L".htm";
    if (page.size() >= static_cast<size_t>(size)) {
        return -1;
    }
    wmemcpy(out, page.c_str(), page.size() + 1);
    return 0;
}

std::wstring GetWebPageName(const std::wstring& name, BOOL transforms)
{
    std::wstring page = transforms ? CollapseMF(name) : name;
    page = ReplaceChar(ReplaceChar(page, L' ', L'-'), L'.', L'-');
    return ReplaceChar(ReplaceChar(page, L'[', L'('), L']', L')');
}

std::wstring GetAboutLink(const std::wstring& name)
{
    std::wstring product = name.substr(0, name.find(L'('));
    while (!product.empty() && product.back() == L' ') {
        product.pop_back();
    }
    product = ReplaceChar(ReplaceChar(ReplaceChar(product, L' ', L'-'), L'/', L'-'), L'.', L'-');
    product = ReplaceChar(ReplaceChar(product, L'[', L'('), L']', L')');
    return ABOUT_LINK + product + L"&SrcOrigin=" + product;
}
