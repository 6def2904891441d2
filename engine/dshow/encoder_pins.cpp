// The DirectShow encoder filter's pins: the input sizes the upstream allocator from the encoder's surface
// needs and hands out the filter's SDK-sharing faces; its hardware form offers a Direct3D 9 device manager.
#include <new>

#include <evr.h>
#include <mferror.h>

#include "common/baseclasses/mtype.h"
#include "common/media/videolayout.h"
#include "common/trace/names.h"
#include "common/trace/trace.h"
#include "engine/dshow/enc_video_filter.h"
#include "engine/params/media_utils.h"

namespace {

// Number of buffers to ask for when the encoder cannot suggest one.
constexpr long INPUT_BUFFERS = 16;

using CreateManagerFunction = HRESULT(WINAPI*)(UINT*, IDirect3DDeviceManager9**);

}  // namespace

CEncoderInputPin::CEncoderInputPin(CEncVideoFilter* pFilter, HRESULT* phr)
    : CTransformInputPin(L"In", pFilter, phr, L"In"), m_pEncoder(pFilter)
{}

HRESULT CEncoderInputPin::NonDelegatingQueryInterface(REFIID riid, void** ppv)
{
    // These two faces belong to the filter, which owns the encoder core. Answering them here lets
    // an upstream filter that holds only the pin reach the SDK session and the memory type flags.
    if (riid == __uuidof(IExposeMfxMemTypeFlags) || riid == __uuidof(IShareMfxSession)) {
        return m_pEncoder->NonDelegatingQueryInterface(riid, ppv);
    }
    return CTransformInputPin::NonDelegatingQueryInterface(riid, ppv);
}

// Starts from fixed defaults and lets the encoder's own surface count replace the buffer count. It
// needs no connection, so EncodeBlankFrame can size its private allocator with it. A null type, or
// one without a bitmap header, gives a cbBuffer of 0.
HRESULT CEncoderInputPin::GetAllocatorRequirementsFor(const AM_MEDIA_TYPE* pType,
                                                      ALLOCATOR_PROPERTIES* pProps)
{
    pProps->cBuffers = INPUT_BUFFERS;
    pProps->cbAlign = 16;
    pProps->cbPrefix = 0;
    const BITMAPINFOHEADER* header = pType ? GetBitmapInfoHeader(pType) : nullptr;
    const LONG width = header ? header->biWidth : 0;
    // A top-down picture has a negative biHeight; only its size matters here.
    const LONG height = header ? std::abs(header->biHeight) : 0;
    const LONG bits = header ? header->biBitCount : 0;
    const LONG alignment = m_pEncoder->IsHevcCodec() ? 32 : 16;
    const LONG alignedWidth = (width + alignment - 1) / alignment * alignment;
    // Rows are rounded up to 32 and the line to whole bytes. For 1920 x 1080 at 12 bits: 1088 rows
    // of 2880 bytes, 3133440 in all.
    pProps->cbBuffer = (height + 31) / 32 * 32 * ((bits * alignedWidth + 7) / 8);
    USHORT min = 0, suggested = 0;
    // A failed query or a suggestion of 0 leaves the default count in place.
    if (SUCCEEDED(m_pEncoder->QuerySurfaceCount(static_cast<ULONG>(pProps->cbBuffer), &min, &suggested)) &&
        suggested) {
        pProps->cBuffers = suggested;
    }
    return S_OK;
}

HRESULT CEncoderInputPin::GetAllocatorRequirements(ALLOCATOR_PROPERTIES* pProps)
{
    if (!pProps) {
        return E_POINTER;
    }
    AM_MEDIA_TYPE type{};
    const HRESULT hr = ConnectionMediaType(&type);
    // Without a connection there is no media type, so the requirements cannot be worked out and
    // the error goes back to the caller.
    if (FAILED(hr)) {
        return hr;
    }
    GetAllocatorRequirementsFor(&type, pProps);
    // ConnectionMediaType hands out a copy whose format block belongs to the caller.
    FreeMediaType(type);
    return S_OK;
}

// Accepts the upstream allocator only if it has, or can be given, enough buffers of enough bytes.
// The base class gets it last, so a refused allocator is never stored in the pin.
HRESULT CEncoderInputPin::NotifyAllocator(IMemAllocator* pAllocator, BOOL bReadOnly)
{
    if (!pAllocator || !m_pEncoder) {
        return E_POINTER;
    }
    ALLOCATOR_PROPERTIES actual{};
    HRESULT hr = pAllocator->GetProperties(&actual);
    if (FAILED(hr)) {
        return hr;
    }
    ALLOCATOR_PROPERTIES required{};
    if (FAILED(hr = GetAllocatorRequirements(&required))) {
        return hr;
    }
    if (actual.cBuffers < required.cBuffers || actual.cbBuffer < required.cbBuffer) {
        // Starting from the present properties keeps the allocator's alignment and prefix. Each of
        // the two sizes can only grow: 20 buffers offered against 16 required stay 20.
        ALLOCATOR_PROPERTIES ask = actual;
        ask.cBuffers = std::max(actual.cBuffers, required.cBuffers);
        ask.cbBuffer = std::max(actual.cbBuffer, required.cbBuffer);
        if (FAILED(hr = pAllocator->SetProperties(&ask, &actual))) {
            return hr;
        }
        // SetProperties may succeed and still grant less than was asked, so the granted values are
        // compared again.
        if (actual.cBuffers < required.cBuffers || actual.cbBuffer < required.cbBuffer) {
            TracePrintf(
                "\nEncInputPin::NotifyAllocator: Fail connection! I need %d x %d buffers. Available=%d x %d",
                static_cast<int>(required.cBuffers), static_cast<int>(required.cbBuffer),
                static_cast<int>(actual.cBuffers), static_cast<int>(actual.cbBuffer));
            TracePrintf("\n **** Upstream pin: %s", GetPinInfoText(GetConnected()));
            return E_FAIL;
        }
    }
    // Uses the granted count, which may exceed the required one, as that many samples can be in
    // flight at once.
    m_pEncoder->GrowTimestampQueue(static_cast<uint32_t>(actual.cBuffers));
    return CTransformInputPin::NotifyAllocator(pAllocator, bReadOnly);
}

CVideoMemEncoderInputPin::CVideoMemEncoderInputPin(CEncVideoFilter* pFilter, HRESULT* phr)
    : CEncoderInputPin(pFilter, phr)
{}

CVideoMemEncoderInputPin::~CVideoMemEncoderInputPin()
{
    // GetService creates these three on demand, so any of them may still be null here. Callers
    // that took the manager hold their own references.
    if (m_pDevice) {
        m_pDevice->Release();
    }
    if (m_pManager) {
        m_pManager->Release();
    }
    if (m_pD3D) {
        m_pD3D->Release();
    }
}

HRESULT CVideoMemEncoderInputPin::NonDelegatingQueryInterface(REFIID riid, void** ppv)
{
    if (riid == __uuidof(IMFGetService)) {
        return GetInterface(static_cast<IMFGetService*>(this), ppv);
    }
    if (riid == __uuidof(IDirectXVideoMemoryConfiguration)) {
        return GetInterface(static_cast<IDirectXVideoMemoryConfiguration*>(this), ppv);
    }
    return CEncoderInputPin::NonDelegatingQueryInterface(riid, ppv);
}

// Creates the Direct3D 9 object, the device and the device manager on the first valid request and
// keeps them for later ones. The service and interface are checked before the output pointer, so
// an unsupported request gets its own error even with a null pointer.
HRESULT CVideoMemEncoderInputPin::GetService(REFGUID guidService, REFIID riid, LPVOID* ppvObject)
{
    if (guidService != MR_VIDEO_ACCELERATION_SERVICE || riid != __uuidof(IDirect3DDeviceManager9)) {
        return MF_E_UNSUPPORTED_SERVICE;
    }
    if (!ppvObject) {
        return E_POINTER;
    }
    HRESULT hr = S_OK;
    if (!m_pManager) {
        // CreateDevice needs a window, and the pin has none, so the one at the screen's origin
        // serves.
        HWND focus = WindowFromPoint(POINT{0, 0});
        if (!m_pD3D) {
            m_pD3D = Direct3DCreate9(D3D_SDK_VERSION);
            if (!m_pD3D) {
                return E_FAIL;
            }
        }
        D3DPRESENT_PARAMETERS pp{};
        pp.BackBufferWidth = 320;
        // The back buffer is a small formality: this method presents nothing, and the device is
        // there to be shared through the manager.
        pp.BackBufferHeight = 240;
        pp.BackBufferFormat = D3DFMT_X8R8G8B8;
        pp.BackBufferCount = 1;
        pp.SwapEffect = D3DSWAPEFFECT_DISCARD;
        pp.Windowed = TRUE;
        pp.Flags = D3DPRESENTFLAG_VIDEO;
        pp.PresentationInterval = D3DPRESENT_INTERVAL_IMMEDIATE;
        if (!m_pDevice) {
            // The adapter index selects the GPU on which the device is made. Multithreaded
            // protection is needed because users of the manager may work on other threads, and
            // FPU_PRESERVE stops Direct3D from lowering the calling thread's floating-point
            // precision.
            hr = m_pD3D->CreateDevice(
                static_cast<UINT>(GetHardwareAdapterIndex()), D3DDEVTYPE_HAL, focus,
                D3DCREATE_SOFTWARE_VERTEXPROCESSING | D3DCREATE_MULTITHREADED | D3DCREATE_FPU_PRESERVE, &pp,
                &m_pDevice);
        }
        if (SUCCEEDED(hr) && m_pDevice) {
            // Loaded once per process and kept. Looking the function up at run time turns a
            // missing library into E_FAIL here instead of a module that cannot load.
            static HMODULE dxva2 = LoadLibraryW(L"dxva2.dll");
            auto create = dxva2 ? reinterpret_cast<CreateManagerFunction>(reinterpret_cast<void*>(
                                      GetProcAddress(dxva2, "DXVA2CreateDirect3DDeviceManager9")))
                                : nullptr;
            UINT token = 0;
            hr = create ? create(&token, &m_pManager) : E_FAIL;
            if (SUCCEEDED(hr) && m_pManager) {
                // The manager has no device to lend until ResetDevice gives it one, and it accepts
                // only the token issued at its creation.
                hr = m_pManager->ResetDevice(m_pDevice, token);
            }
        }
    }
    if (!m_pManager || !m_pDevice) {
        return E_UNEXPECTED;
    }
    // This reference is the caller's to release; the pin keeps its own until it is destroyed.
    m_pManager->AddRef();
    *ppvObject = m_pManager;
    return hr;
}

// Offers a single surface type, at index 0. Any higher index fails, which ends the caller's
// enumeration.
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

CEncoderOutputPin::CEncoderOutputPin(CEncVideoFilter* pFilter, HRESULT* phr)
    : CTransformOutputPin(L"Out", pFilter, phr, L"Out")
{}
