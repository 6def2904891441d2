#include "h265/iencodermf/pages/about_page.h"

#include <cstdio>
#include <cwchar>
#include <new>

#include "common/help/help.h"
#include "engine/host/encoder_interfaces.h"
#include "h265/iencodermf/pages/page_common.h"
#include "h265/iencodermf/resource.h"

namespace {

constexpr wchar_t DEFAULT_NAME[] = L"KOVA MF H265 Encoder";
constexpr int TEXT_CHARS = 512;
constexpr long VERSION[4] = {1, 0, 0, 530};

}  // namespace

CH265EncoderPropertiesAbout::CH265EncoderPropertiesAbout()
    : CBasePropertyPage(L"About", nullptr, IDD_H265_ABOUT, IDS_ABOUT_TITLE)
{
    wcscpy(m_szFilterName, DEFAULT_NAME);
}

HRESULT CH265EncoderPropertiesAbout::CreateInstance(IUnknown* pUnkOuter, REFIID riid, void** ppv)
{
    return CreatePageInstance<CH265EncoderPropertiesAbout>(pUnkOuter, riid, ppv);
}

HRESULT CH265EncoderPropertiesAbout::OnConnect(IUnknown* pUnknown)
{
    GetPageFilterName(pUnknown, m_szFilterName);
    return S_OK;
}

HRESULT CH265EncoderPropertiesAbout::OnActivate()
{
    wchar_t format[TEXT_CHARS] = {};
    wchar_t text[TEXT_CHARS] = {};
    GetDlgItemTextW(m_Dlg, IDC_ABOUT_TEXT, format, TEXT_CHARS);
    swprintf(text, TEXT_CHARS, format, VERSION[0], VERSION[1], VERSION[2], VERSION[3]);
    InstallHelpHook(m_Dlg, m_szFilterName, TRUE);
    SetDlgItemTextW(m_Dlg, IDC_ABOUT_TEXT, text);
    return S_OK;
}

HRESULT CH265EncoderPropertiesAbout::OnDeactivate()
{
    RemoveHelpHook(m_Dlg);
    return S_OK;
}

STDMETHODIMP CH265EncoderPropertiesAbout::GetPageInfo(LPPROPPAGEINFO pPageInfo)
{
    const HRESULT hr = CBasePropertyPage::GetPageInfo(pPageInfo);
    if (SUCCEEDED(hr)) {
        FillPageHelpInfo(pPageInfo, m_szFilterName);
    }
    return hr;
}

STDMETHODIMP CH265EncoderPropertiesAbout::Help(LPCWSTR)
{
    ShowFilterHelp(m_szFilterName, TRUE);
    return S_OK;
}
