// The IDispatch half of a dual interface, served from the type information that the module's own type
// library holds for the interface: loaded on first use and kept until the object goes. Any thread may call
// it; the first load is serialised.
#pragma once

#include <windows.h>
#include <oaidl.h>
#include <oleauto.h>

#include <mutex>

#include "common/baseclasses/combase.h"

template <class Interface>
class CFilterDispatchImpl : public Interface {
public:
    CFilterDispatchImpl(const CFilterDispatchImpl&) = delete;
    CFilterDispatchImpl& operator=(const CFilterDispatchImpl&) = delete;

    STDMETHODIMP GetTypeInfoCount(UINT* pctinfo) override
    {
        if (!pctinfo) {
            return E_POINTER;
        }
        *pctinfo = 1;
        return S_OK;
    }

    STDMETHODIMP GetTypeInfo(UINT iTInfo, LCID /*lcid*/, ITypeInfo** ppTInfo) override
    {
        if (!ppTInfo) {
            return E_POINTER;
        }
        *ppTInfo = nullptr;
        if (iTInfo != 0) {
            return TYPE_E_ELEMENTNOTFOUND;
        }
        return LoadTypeInfo(ppTInfo);
    }

    STDMETHODIMP GetIDsOfNames(REFIID /*riid*/, LPOLESTR* rgszNames, UINT cNames, LCID /*lcid*/,
                               DISPID* rgDispId) override
    {
        ITypeInfo* info = nullptr;
        HRESULT hr = LoadTypeInfo(&info);
        if (SUCCEEDED(hr)) {
            hr = info->GetIDsOfNames(rgszNames, cNames, rgDispId);
            info->Release();
        }
        return hr;
    }

    STDMETHODIMP Invoke(DISPID dispIdMember, REFIID riid, LCID /*lcid*/, WORD wFlags, DISPPARAMS* pDispParams,
                        VARIANT* pVarResult, EXCEPINFO* pExcepInfo, UINT* puArgErr) override
    {
        if (riid != IID_NULL) {
            return DISP_E_UNKNOWNINTERFACE;
        }
        ITypeInfo* info = nullptr;
        HRESULT hr = LoadTypeInfo(&info);
        if (SUCCEEDED(hr)) {
            // The member runs without the load's lock: it takes the locks of its own.
            hr = info->Invoke(static_cast<Interface*>(this), dispIdMember, wFlags, pDispParams, pVarResult,
                              pExcepInfo, puArgErr);
            info->Release();
        }
        return hr;
    }

protected:
    CFilterDispatchImpl() = default;
    ~CFilterDispatchImpl()
    {
        if (m_pTypeInfo) {
            m_pTypeInfo->Release();
        }
    }

private:
    // The interface's type information with a reference for the caller, loaded from the module's path.
    HRESULT LoadTypeInfo(ITypeInfo** ppInfo)
    {
        std::lock_guard<std::mutex> lock(m_csTypeInfo);
        if (!m_pTypeInfo) {
            wchar_t path[MAX_PATH];
            if (GetModuleFileNameW(g_hInst, path, MAX_PATH) == 0) {
                return static_cast<HRESULT>(0x80070000 | GetLastError());
            }
            ITypeLib* library = nullptr;
            HRESULT hr = LoadTypeLib(path, &library);
            if (FAILED(hr)) {
                return hr;
            }
            hr = library->GetTypeInfoOfGuid(__uuidof(Interface), &m_pTypeInfo);
            library->Release();
            if (FAILED(hr)) {
                m_pTypeInfo = nullptr;
                return hr;
            }
        }
        m_pTypeInfo->AddRef();
        *ppInfo = m_pTypeInfo;
        return S_OK;
    }

    std::mutex m_csTypeInfo;
    ITypeInfo* m_pTypeInfo = nullptr;
};
