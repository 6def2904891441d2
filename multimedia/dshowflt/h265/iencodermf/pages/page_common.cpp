/*
 * Gives the property pages one stored filter name, which TakeFilterName refreshes from the
 * connected object and which GetPageInfo and Help pass to the help functions.
 */
#include "h265/iencodermf/pages/page_common.h"

#include <cwchar>

#include "common/help/help.h"
#include "engine/host/encoder_interfaces.h"

namespace {

constexpr wchar_t TRANSFORM_NAME[] = L"KOVA MF H265 Encoder";

}  // namespace

CH265PropertyPage::CH265PropertyPage(const wchar_t* name, int dialogId, int titleId)
    : CBasePropertyPage(name, nullptr, dialogId, titleId)
{
    wcscpy(m_szFilterName, TRANSFORM_NAME);
}

void CH265PropertyPage::TakeFilterName(IUnknown* pObject)
{
    // Copied first, so it stays when the object is null, lacks the interface or gives no name.
    wcscpy(m_szFilterName, TRANSFORM_NAME);
    IAboutProperty* about = nullptr;
    if (pObject &&
        SUCCEEDED(pObject->QueryInterface(__uuidof(IAboutProperty), reinterpret_cast<void**>(&about)))) {
        BSTR text = nullptr;
        if (SUCCEEDED(about->GetName(&text)) && text) {
            wcsncpy(m_szFilterName, text, 259);
            // wcsncpy writes no terminator when the name has 259 or more characters.
            m_szFilterName[259] = 0;
            SysFreeString(text);
        }
        about->Release();
    }
}

STDMETHODIMP CH265PropertyPage::GetPageInfo(LPPROPPAGEINFO pPageInfo)
{
    const HRESULT hr = CBasePropertyPage::GetPageInfo(pPageInfo);
    if (SUCCEEDED(hr)) {
        FillPageHelpInfo(pPageInfo, m_szFilterName);
    }
    return hr;
}

STDMETHODIMP CH265PropertyPage::Help(LPCWSTR)
{
    ShowFilterHelp(m_szFilterName, TRUE);
    return S_OK;
}
