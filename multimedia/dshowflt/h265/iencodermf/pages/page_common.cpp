#include "h265/iencodermf/pages/page_common.h"

#include <cwchar>

#include "engine/host/encoder_interfaces.h"

void GetPageFilterName(IUnknown* pObject, wchar_t (&name)[260])
{
    wcscpy(name, L"KOVA MF H265 Encoder");
    IAboutProperty* about = nullptr;
    if (pObject &&
        SUCCEEDED(pObject->QueryInterface(__uuidof(IAboutProperty), reinterpret_cast<void**>(&about)))) {
        BSTR text = nullptr;
        if (SUCCEEDED(about->GetName(&text)) && text) {
            wcsncpy(name, text, 259);
            name[259] = 0;
            SysFreeString(text);
        }
        about->Release();
    }
}
