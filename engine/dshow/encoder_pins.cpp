// The DirectShow engine's pins: allocator sizing on the input, the Direct3D device manager of a hardware
// session's input, and the output pin.
#include <mferror.h>

#include <cstdlib>

#include "common/media/videolayout.h"
#include "common/trace/names.h"
#include "common/trace/trace.h"
#include "engine/dshow/enc_video_filter.h"

namespace {

// The service through which video-memory surfaces are shared (the value that Media Foundation defines).
constexpr GUID VIDEO_ACCELERATION_SERVICE = {
    0xefef5175, 0x5c7d, 0x4ce2, {0xbb, 0xbd, 0x34, 0xff, 0x8b, 0xca, 0x65, 0x54}};

using CreateDeviceManagerFn = HRESULT(WINAPI*)(UINT*, IDirect3DDeviceManager9**);

CreateDeviceManagerFn DeviceManagerFactory()
{
    static CreateDeviceManagerFn factory = [] {
        HMODULE module = LoadLibraryW(L"dxva2.dll");
        return module ? reinterpret_cast<CreateDeviceManagerFn>(reinterpret_cast<void*>(
                            GetProcAddress(module, "DXVA2CreateDirect3DDeviceManager9")))
                      : nullptr;
    }();
    return factory;
}

// The Direct3D adapter of the SDK's hardware implementation.
UINT AdapterOfImplementation()
{
    mfxIMPL impl = MFX_IMPL_SOFTWARE;
    mfxSession session = nullptr;
    mfxVersion version{{1, 1}};
    if (MFXInit(MFX_IMPL_HARDWARE_ANY, &version, &session) == MFX_ERR_NONE) {
        MFXQueryIMPL(session, &impl);
        MFXClose(session);
    }
    switch (impl & 0xFF) {
    case MFX_IMPL_HARDWARE2: return 1;
    case MFX_IMPL_HARDWARE3: return 2;
    case MFX_IMPL_HARDWARE4: return 3;
    default: return 0;
    }
}

template <typename T>
void ReleaseAndClear(T*& p)
{
    if (p) {
        p->Release();
        p = nullptr;
    }
}

}  // namespace

// ---- the input pin ----------------------------------------------------------------------------------------

CEncoderInputPin::CEncoderInputPin(CEncVideoFilter* pFilter, HRESULT* phr)
    : CTransformInputPin(L"In", pFilter, phr, L"In"), m_pEncFilter(pFilter)
{}

CEncoderInputPin::~CEncoderInputPin() = default;

HRESULT CEncoderInputPin::NonDelegatingQueryInterface(REFIID riid, void** ppv)
{
    if (riid == __uuidof(IExposeMfxMemTypeFlags) || riid == __uuidof(IShareMfxSession)) {
        return m_pEncFilter->NonDelegatingQueryInterface(riid, ppv);
    }
    return CTransformInputPin::NonDelegatingQueryInterface(riid, ppv);
}

HRESULT CEncoderInputPin::GetAllocatorRequirementsFor(const AM_MEDIA_TYPE* pType,
                                                      ALLOCATOR_PROPERTIES* pProps)
{
    LONG width = 0, height = 0, bits = 0;
    if (pType && pType->pbFormat) {
        const BITMAPINFOHEADER* header = nullptr;
        if (pType->formattype == FORMAT_VideoInfo2 && pType->cbFormat >= sizeof(VIDEOINFOHEADER2)) {
            header = &reinterpret_cast<const VIDEOINFOHEADER2*>(pType->pbFormat)->bmiHeader;
        } else if (pType->cbFormat >= sizeof(VIDEOINFOHEADER)) {
            header = &reinterpret_cast<const VIDEOINFOHEADER*>(pType->pbFormat)->bmiHeader;
        }
        if (header) {
            width = header->biWidth;
            height = std::abs(header->biHeight);
            bits = header->biBitCount;
        }
    }
    pProps->cBuffers = 16;
    pProps->cbAlign = 16;
    pProps->cbPrefix = 0;
    const LONG alignment = m_pEncFilter->IsHevcCodec() ? 32 : 16;
    const LONG alignedWidth = (width + alignment - 1) / alignment * alignment;
    const LONG alignedHeight = (height + 31) / 32 * 32;
    pProps->cbBuffer = alignedHeight * ((bits * alignedWidth + 7) / 8);
    USHORT min = 0, suggested = 0;
    if (SUCCEEDED(m_pEncFilter->QuerySurfaceCount(static_cast<ULONG>(pProps->cbBuffer), &min, &suggested))) {
        pProps->cBuffers = suggested;
    }
    return S_OK;
}

HRESULT CEncoderInputPin::GetAllocatorRequirements(ALLOCATOR_PROPERTIES* pProps)
{
    if (!pProps) {
        return E_POINTER;
    }
    if (!IsConnected()) {
        return VFW_E_NOT_CONNECTED;
    }
    return GetAllocatorRequirementsFor(&m_mt, pProps);
}

HRESULT CEncoderInputPin::NotifyAllocator(IMemAllocator* pAllocator, BOOL bReadOnly)
{
    if (!pAllocator || !m_pEncFilter) {
        return E_POINTER;
    }
    ALLOCATOR_PROPERTIES actual{};
    HRESULT hr = pAllocator->GetProperties(&actual);
    if (FAILED(hr)) {
        return hr;
    }
    ALLOCATOR_PROPERTIES required{};
    GetAllocatorRequirements(&required);
    if (actual.cBuffers < required.cBuffers || actual.cbBuffer < required.cbBuffer) {
        ALLOCATOR_PROPERTIES wanted = actual;
        wanted.cBuffers = actual.cBuffers > required.cBuffers ? actual.cBuffers : required.cBuffers;
        wanted.cbBuffer = actual.cbBuffer > required.cbBuffer ? actual.cbBuffer : required.cbBuffer;
        if (wanted.cbAlign == 0) {
            wanted.cbAlign = 1;
        }
        hr = pAllocator->SetProperties(&wanted, &actual);
        if (FAILED(hr)) {
            return hr;
        }
        if (actual.cBuffers < required.cBuffers || actual.cbBuffer < required.cbBuffer) {
            TracePrintf(
                "\nEncInputPin::NotifyAllocator: Fail connection! I need %d x %d buffers. Available=%d x %d",
                required.cBuffers, required.cbBuffer, actual.cBuffers, actual.cbBuffer);
            TracePrintf("\n **** Upstream pin: %s", GetPinInfoText(GetConnected()));
            return E_FAIL;
        }
    }
    m_pEncFilter->GrowTimestampQueue(static_cast<uint32_t>(actual.cBuffers));
    return CTransformInputPin::NotifyAllocator(pAllocator, bReadOnly);
}

// ---- the hardware input pin -------------------------------------------------------------------------------

CVideoMemEncoderInputPin::CVideoMemEncoderInputPin(CEncVideoFilter* pFilter, HRESULT* phr)
    : CEncoderInputPin(pFilter, phr)
{}

CVideoMemEncoderInputPin::~CVideoMemEncoderInputPin()
{
    ReleaseAndClear(m_pDevice);
    ReleaseAndClear(m_pDeviceManager);
    ReleaseAndClear(m_pD3D);
}

HRESULT CVideoMemEncoderInputPin::NonDelegatingQueryInterface(REFIID riid, void** ppv)
{
    if (!ppv) {
        return E_POINTER;
    }
    if (riid == __uuidof(IMFGetService)) {
        return GetInterface(static_cast<IMFGetService*>(this), ppv);
    }
    if (riid == __uuidof(IDirectXVideoMemoryConfiguration)) {
        return GetInterface(static_cast<IDirectXVideoMemoryConfiguration*>(this), ppv);
    }
    return CEncoderInputPin::NonDelegatingQueryInterface(riid, ppv);
}

HRESULT CVideoMemEncoderInputPin::CreateDeviceManager()
{
    const HWND focus = WindowFromPoint(POINT{0, 0});
    if (!m_pD3D) {
        m_pD3D = Direct3DCreate9(D3D_SDK_VERSION);
        if (!m_pD3D) {
            return E_FAIL;
        }
    }
    const UINT adapter = AdapterOfImplementation();
    D3DPRESENT_PARAMETERS present{};
    present.BackBufferWidth = 320;
    present.BackBufferHeight = 240;
    present.BackBufferFormat = D3DFMT_X8R8G8B8;
    present.BackBufferCount = 1;
    present.MultiSampleType = D3DMULTISAMPLE_NONE;
    present.SwapEffect = D3DSWAPEFFECT_DISCARD;
    present.hDeviceWindow = nullptr;
    present.Windowed = TRUE;
    present.EnableAutoDepthStencil = FALSE;
    present.Flags = D3DPRESENTFLAG_VIDEO;
    present.FullScreen_RefreshRateInHz = 0;
    present.PresentationInterval = D3DPRESENT_INTERVAL_IMMEDIATE;
    ReleaseAndClear(m_pDevice);
    HRESULT hr = m_pD3D->CreateDevice(
        adapter, D3DDEVTYPE_HAL, focus,
        D3DCREATE_SOFTWARE_VERTEXPROCESSING | D3DCREATE_MULTITHREADED | D3DCREATE_FPU_PRESERVE, &present,
        &m_pDevice);
    if (SUCCEEDED(hr)) {
        const CreateDeviceManagerFn create = DeviceManagerFactory();
        UINT token = 0;
        hr = create ? create(&token, &m_pDeviceManager) : E_FAIL;
        if (SUCCEEDED(hr)) {
            hr = m_pDeviceManager->ResetDevice(m_pDevice, token);
        }
    }
    return hr;
}

HRESULT CVideoMemEncoderInputPin::GetService(REFGUID guidService, REFIID riid, LPVOID* ppvObject)
{
    if (guidService != VIDEO_ACCELERATION_SERVICE || riid != __uuidof(IDirect3DDeviceManager9)) {
        return MF_E_UNSUPPORTED_SERVICE;
    }
    if (!ppvObject) {
        return E_POINTER;
    }
    HRESULT hr = S_OK;
    if (!m_pDeviceManager) {
        hr = CreateDeviceManager();
    }
    if (!m_pDeviceManager || !m_pDevice) {
        return E_UNEXPECTED;
    }
    m_pDeviceManager->AddRef();
    *ppvObject = m_pDeviceManager;
    return hr;
}

HRESULT CVideoMemEncoderInputPin::GetAvailableSurfaceTypeByIndex(DWORD dwTypeIndex,
                                                                 DXVA2_SurfaceType* pdwType)
{
    if (dwTypeIndex != 0) {
        return E_FAIL;
    }
    if (!pdwType) {
        return E_POINTER;
    }
    *pdwType = DXVA2_SurfaceType_DecoderRenderTarget;
    return S_OK;
}

HRESULT CVideoMemEncoderInputPin::SetSurfaceType(DXVA2_SurfaceType dwType)
{
    return dwType == DXVA2_SurfaceType_DecoderRenderTarget ? S_OK : E_FAIL;
}

// ---- the output pin ---------------------------------------------------------------------------------------

CEncoderOutputPin::CEncoderOutputPin(CEncVideoFilter* pFilter, HRESULT* phr)
    : CTransformOutputPin(L"Out", pFilter, phr, L"Out")
{}

CEncoderOutputPin::~CEncoderOutputPin() = default;

void CEncoderOutputPin::SetAllocator(IMemAllocator* pAllocator)
{
    if (pAllocator) {
        pAllocator->AddRef();
    }
    if (m_pAllocator) {
        m_pAllocator->Release();
    }
    m_pAllocator = pAllocator;
}
