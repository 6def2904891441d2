// The COM object base of the DirectShow base classes: CUnknown with the delegating IUnknown scheme, in which
// an object's interfaces forward IUnknown to an outer object (the object itself when it is not contained),
// and a module-wide count of live objects. Reference counts are interlocked; any thread.
#pragma once

#include <windows.h>

#include <unknwn.h>

// The IUnknown that an object implements for itself; its public faces forward to the outer IUnknown.
struct INonDelegatingUnknown {
    virtual HRESULT STDMETHODCALLTYPE NonDelegatingQueryInterface(REFIID riid, void** ppv) = 0;
    virtual ULONG STDMETHODCALLTYPE NonDelegatingAddRef() = 0;
    virtual ULONG STDMETHODCALLTYPE NonDelegatingRelease() = 0;
};

// The module instance that property pages load their dialogs and texts from; the module's entry point sets
// it.
extern HINSTANCE g_hInst;

class CBaseObject {
public:
    explicit CBaseObject(const WCHAR* pName);
    ~CBaseObject();
    CBaseObject(const CBaseObject&) = delete;
    CBaseObject& operator=(const CBaseObject&) = delete;

    // The number of base-class objects alive in this module.
    static LONG ObjectsActive() { return m_cObjects; }

protected:
    const WCHAR* m_pName;

private:
    static volatile LONG m_cObjects;
};

class CUnknown : public INonDelegatingUnknown, public CBaseObject {
public:
    // With a null outer object the object is its own owner.
    CUnknown(const WCHAR* pName, IUnknown* pUnk);
    CUnknown(const WCHAR* pName, IUnknown* pUnk, HRESULT* phr);
    virtual ~CUnknown();

    HRESULT STDMETHODCALLTYPE NonDelegatingQueryInterface(REFIID riid, void** ppv) override;
    ULONG STDMETHODCALLTYPE NonDelegatingAddRef() override;
    ULONG STDMETHODCALLTYPE NonDelegatingRelease() override;

    IUnknown* GetOwner() const { return m_pUnknown; }

protected:
    volatile LONG m_cRef = 0;

private:
    IUnknown* const m_pUnknown;
};

// Hands out an interface pointer with one reference added.
HRESULT WINAPI GetInterface(IUnknown* pUnk, void** ppv);

// The IUnknown of a public face, forwarded to the outer object.
#define DECLARE_IUNKNOWN                                          \
    STDMETHODIMP QueryInterface(REFIID riid, void** ppv) override \
    {                                                             \
        return GetOwner()->QueryInterface(riid, ppv);             \
    }                                                             \
    STDMETHODIMP_(ULONG) AddRef() override                        \
    {                                                             \
        return GetOwner()->AddRef();                              \
    }                                                             \
    STDMETHODIMP_(ULONG) Release() override                       \
    {                                                             \
        return GetOwner()->Release();                             \
    }
