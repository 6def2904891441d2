/*
 * Shows the text of the dialog with the version numbers put in, and keeps the connected object's
 * name for the help.
 */
#include "h265/iencodermf/pages/about_page.h"

#include <cstdio>

#include "common/help/help.h"
#include "h265/iencodermf/resource.h"

namespace {

constexpr int TEXT_CHARS = 512;
constexpr long VERSION[4] = {1, 0, 0, 530};

}  // namespace

CH265EncoderPropertiesAbout::CH265EncoderPropertiesAbout()
    : CH265PropertyPage(L"About", IDD_H265_ABOUT, IDS_ABOUT_TITLE)
{}

HRESULT CH265EncoderPropertiesAbout::CreateInstance(IUnknown* pUnkOuter, REFIID riid, void** ppv)
{
    return CreatePageInstance<CH265EncoderPropertiesAbout>(pUnkOuter, riid, ppv);
}

HRESULT CH265EncoderPropertiesAbout::OnConnect(IUnknown* pUnknown)
{
    TakeFilterName(pUnknown);
    return S_OK;
}

HRESULT CH265EncoderPropertiesAbout::OnActivate()
{
    wchar_t format[TEXT_CHARS] = {};
    wchar_t text[TEXT_CHARS] = {};
    // The dialog's text is itself the format string, so it must take four long values; it is read
    // before the finished text replaces it.
    GetDlgItemTextW(m_Dlg, IDC_ABOUT_TEXT, format, TEXT_CHARS);
    swprintf(text, TEXT_CHARS, format, VERSION[0], VERSION[1], VERSION[2], VERSION[3]);
    InstallHelpHook(m_Dlg, m_szFilterName, TRUE);
    SetDlgItemTextW(m_Dlg, IDC_ABOUT_TEXT, text);
    return S_OK;
}

HRESULT CH265EncoderPropertiesAbout::OnDeactivate()
{
    // Undoes the hook that OnActivate installed on this dialog window.
    RemoveHelpHook(m_Dlg);
    return S_OK;
}
