// The one buffer operation that needs the COM run-time library.
#include "common/buffer/buffer.h"

#include <oleauto.h>

#include "common/system/lasterror.h"

HRESULT CBaseBuffer::ToBSTR(BSTR* pOut, UINT codePage)
{
    if (!pOut) {
        return E_POINTER;
    }
    *pOut = nullptr;
    HRESULT hr = EnsureNulTerminated();
    if (FAILED(hr)) {
        return hr;
    }
    const char* text = reinterpret_cast<const char*>(m_pData);
    int length = MultiByteToWideChar(codePage, 0, text, m_nSize, nullptr, 0);
    if (length <= 0) {
        hr = HResultFromLastError();
        return FAILED(hr) ? hr : E_FAIL;
    }
    BSTR result = SysAllocStringLen(nullptr, length - 1);
    if (!result) {
        return E_OUTOFMEMORY;
    }
    if (MultiByteToWideChar(codePage, 0, text, m_nSize, result, length) != length) {
        hr = HResultFromLastError();
        SysFreeString(result);
        return FAILED(hr) ? hr : E_FAIL;
    }
    *pOut = result;
    return S_OK;
}
