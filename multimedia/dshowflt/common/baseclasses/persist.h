// The stream-persistence base of the DirectShow base classes: IPersistStream over four overridables, with the
// software version written first as text. The owner serialises its use.
#pragma once

#include <windows.h>

#include <objidl.h>

#include "common/baseclasses/combase.h"

class CPersistStream : public IPersistStream {
public:
    CPersistStream(IUnknown* punk, HRESULT* phr);
    virtual ~CPersistStream();

    // IPersistStream; GetClassID stays with the owner.
    STDMETHODIMP IsDirty() override;
    STDMETHODIMP Load(LPSTREAM pStm) override;
    STDMETHODIMP Save(LPSTREAM pStm, BOOL fClearDirty) override;
    STDMETHODIMP GetSizeMax(ULARGE_INTEGER* pcbSize) override;

    // The version written before the data; 0 writes none.
    virtual DWORD GetSoftwareVersion();
    virtual HRESULT WriteToStream(IStream* pStream);
    virtual HRESULT ReadFromStream(IStream* pStream);
    virtual int SizeMax();

    HRESULT SetDirty(BOOL bDirty);

protected:
    DWORD mPS_dwFileVersion = 0;
    BOOL mPS_fDirty = FALSE;
};

// An integer as eleven decimal digits and a blank, in UTF-16, and back.
HRESULT WriteInt(IStream* pIStream, int n);
int ReadInt(IStream* pIStream, HRESULT& hr);
