/*
 * Runs video frames through a plug-in registered with the SDK session, with an optional SDK
 * processing stage before it and another after it. SetPlugin or LoadPluginDll supplies the
 * plug-in, QueryIOSurf creates the stages and stores parameters, Init registers the plug-in and
 * starts the stages, and RunFrameVPPAsync then sends each frame down the chain through
 * intermediate surfaces. The SDK reaches the plug-in through the C callbacks in the record that
 * MakePluginRecord fills. Close drops the plug-in, its DLL and the stages; the destructor then
 * frees the intermediate frames.
 */
#include <new>

#include "engine/params/media_utils.h"
#include "engine/preprocess/multi_vpp.h"

namespace {

using preprocess::MFXPluginBase;

// The SDK hands back the record's pthis as an untyped pointer. MakePluginRecord stores an
// MFXPluginBase pointer there, so the cast must name that same type and not a derived one.
MFXPluginBase* PluginOf(mfxHDL pthis)
{
    return static_cast<MFXPluginBase*>(pthis);
}

mfxStatus MFX_CDECL PluginInit_(mfxHDL pthis, mfxCoreInterface* core)
{
    return PluginOf(pthis)->PluginInit(core);
}
mfxStatus MFX_CDECL PluginClose_(mfxHDL pthis)
{
    return PluginOf(pthis)->PluginClose();
}
mfxStatus MFX_CDECL GetPluginParam_(mfxHDL pthis, mfxPluginParam* par)
{
    return PluginOf(pthis)->GetPluginParam(par);
}
mfxStatus MFX_CDECL Submit_(mfxHDL pthis, const mfxHDL* in, mfxU32 inCount, const mfxHDL* out,
                            mfxU32 outCount, mfxThreadTask* task)
{
    return PluginOf(pthis)->Submit(in, inCount, out, outCount, task);
}
mfxStatus MFX_CDECL Execute_(mfxHDL pthis, mfxThreadTask task, mfxU32 threadNumber, mfxU32 callNumber)
{
    return PluginOf(pthis)->Execute(task, threadNumber, callNumber);
}
mfxStatus MFX_CDECL FreeResources_(mfxHDL pthis, mfxThreadTask task, mfxStatus sts)
{
    return PluginOf(pthis)->FreeResources(task, sts);
}

mfxPlugin MakePluginRecord(MFXPluginBase* plugin)
{
    mfxPlugin record{};
    record.pthis = plugin;
    record.PluginInit = PluginInit_;
    record.PluginClose = PluginClose_;
    record.GetPluginParam = GetPluginParam_;
    record.Submit = Submit_;
    record.Execute = Execute_;
    record.FreeResources = FreeResources_;
    return record;
}

// Runs a stage again after 1 ms while the device is busy.
template <class Call>
mfxStatus WhileBusy(Call call)
{
    mfxStatus sts;
    while ((sts = call()) == MFX_WRN_DEVICE_BUSY) {
        Sleep(1);
    }
    return sts;
}

}  // namespace

MFXVideoVPPPlugin::~MFXVideoVPPPlugin()
{
    // The plug-in and the stages go first because they may still refer to the intermediate
    // surfaces freed below.
    Close();
    FreeSurfaceSet(m_FirstSurfaces, m_FirstResponse);
    FreeSurfaceSet(m_SecondSurfaces, m_SecondResponse);
    FreeResponse(m_FirstResponse);
    FreeResponse(m_SecondResponse);
}

mfxStatus MFXVideoVPPPlugin::SetPlugin(preprocess::PluginFactory factory)
{
    DeletePlugin();
    m_pPlugin = factory ? factory() : nullptr;
    return m_pPlugin ? MFX_ERR_NONE : MFX_ERR_NULL_PTR;
}

mfxStatus MFXVideoVPPPlugin::LoadPluginDll(const wchar_t* fileName)
{
    if (!fileName) {
        return MFX_ERR_NULL_PTR;
    }
    if (m_hPluginDll) {
        // The old plug-in's code may lie in the DLL, destructor included, so the object is deleted
        // before the DLL is unloaded.
        DeletePlugin();
        FreeLibrary(m_hPluginDll);
    }
    m_hPluginDll = LoadLibraryW(fileName);
    if (!m_hPluginDll) {
        return MFX_ERR_NOT_FOUND;
    }
    using Create = MFXPluginBase* (*)();
    const auto create =
        reinterpret_cast<Create>(reinterpret_cast<void (*)()>(GetProcAddress(m_hPluginDll, "CreatePlugin")));
    if (!create) {
        return MFX_ERR_NOT_FOUND;
    }
    MFXPluginBase* plugin = create();
    if (!plugin) {
        return MFX_ERR_NOT_FOUND;
    }
    // A factory-made plug-in can still be held here, since the branch above deletes only when a
    // DLL was loaded. It is replaced once the new one exists, so a failed load leaves it in place.
    DeletePlugin();
    m_pPlugin = plugin;
    return MFX_ERR_NONE;
}

mfxStatus MFXVideoVPPPlugin::SetAuxParams(void* pParams, int size)
{
    if (!pParams) {
        return MFX_ERR_MEMORY_ALLOC;
    }
    if (size == 0) {
        return MFX_ERR_NOT_FOUND;
    }
    // Only the pointer is kept, and Init hands it to the plug-in, so the caller's block must stay
    // valid until then.
    m_pAuxParams = pParams;
    m_nAuxParamsSize = size;
    return MFX_ERR_NONE;
}

mfxStatus MFXVideoVPPPlugin::SetFrameAllocator(mfxFrameAllocator* pAllocator)
{
    if (!pAllocator) {
        return MFX_ERR_NULL_PTR;
    }
    // The chain keeps a copy of the allocator structure, while the plug-in gets the caller's
    // pointer. Only a plug-in already held is told; SetPlugin does not pass the allocator on
    // later.
    m_Allocator = *pAllocator;
    return m_pPlugin ? m_pPlugin->SetAllocator(pAllocator) : MFX_ERR_NONE;
}

mfxStatus MFXVideoVPPPlugin::SetHandle(mfxHandleType type, mfxHDL handle)
{
    if (type == MFX_HANDLE_D3D9_DEVICE_MANAGER) {
        m_hDevice = handle;
    }
    return m_pPlugin ? m_pPlugin->SetHandle(type, handle) : MFX_ERR_NONE;
}

void MFXVideoVPPPlugin::DeletePlugin()
{
    // The registered record points at this object, so the SDK must let go of it before the delete.
    // A plug-in that was never registered is just deleted.
    if (m_pPlugin && m_bPluginRegistered) {
        MFXVideoUSER_Unregister(m_Session, MFX_PLUGINTYPE_VIDEO_GENERAL);
        m_bPluginRegistered = false;
    }
    delete m_pPlugin;
    m_pPlugin = nullptr;
}

mfxStatus MFXVideoVPPPlugin::QueryIOSurf(mfxVideoParam* par, mfxFrameAllocRequest request[2],
                                         mfxVideoParam* first, mfxVideoParam* second)
{
    if (!par || !request) {
        return MFX_ERR_NULL_PTR;
    }
    if (!m_pPlugin) {
        return MFX_ERR_NOT_INITIALIZED;
    }
    m_PluginParams = *par;
    mfxFrameAllocRequest pluginIn{}, pluginOut{};
    mfxStatus sts = m_pPlugin->QueryIOSurf(&m_PluginParams, &pluginIn, &pluginOut);
    if (sts < MFX_ERR_NONE) {
        return sts;
    }
    // These answers stand for a chain of the plug-in alone. A first stage replaces request[0] with
    // its own input and a second replaces request[1] with its own output, so with both the caller
    // sees only the outer ends.
    request[0] = pluginIn;
    request[1] = pluginOut;

    if (first) {
        m_FirstParams = *first;
        m_bHasFirstParams = true;
        delete m_pFirstVpp;
        m_pFirstVpp = new (std::nothrow) VppStage(m_Session);
        if (!m_pFirstVpp) {
            return MFX_ERR_MEMORY_ALLOC;
        }
        mfxFrameAllocRequest stage[2] = {};
        sts = m_pFirstVpp->QueryIOSurf(&m_FirstParams, stage);
        if (sts < MFX_ERR_NONE) {
            return sts;
        }
        if ((m_PluginParams.IOPattern & MFX_IOPATTERN_IN_OPAQUE_MEMORY) &&
            !(m_FirstParams.IOPattern & MFX_IOPATTERN_OUT_OPAQUE_MEMORY)) {
            return MFX_ERR_UNSUPPORTED;
        }
        request[0] = stage[0];
    }
    if (!second) {
        return MFX_ERR_NONE;
    }
    // An SDK session holds one VPP component. With both stages present the second therefore gets a
    // cloned session, joined to the first; a second stage alone uses m_Session. A clone from an
    // earlier call is used again.
    if (first && !m_CloneSession) {
        sts = MFXCloneSession(m_Session, &m_CloneSession);
        if (sts != MFX_ERR_NONE) {
            m_CloneSession = nullptr;
            return sts;
        }
        sts = MFXJoinSession(m_Session, m_CloneSession);
        if (sts != MFX_ERR_NONE) {
            return sts;
        }
    }
    m_SecondParams = *second;
    m_bHasSecondParams = true;
    delete m_pSecondVpp;
    m_pSecondVpp = new (std::nothrow) VppStage(first ? m_CloneSession : m_Session);
    if (!m_pSecondVpp) {
        return MFX_ERR_MEMORY_ALLOC;
    }
    mfxFrameAllocRequest stage[2] = {};
    sts = m_pSecondVpp->QueryIOSurf(&m_SecondParams, stage);
    if (sts < MFX_ERR_NONE) {
        return sts;
    }
    if ((m_PluginParams.IOPattern & MFX_IOPATTERN_OUT_OPAQUE_MEMORY) &&
        !(m_SecondParams.IOPattern & MFX_IOPATTERN_IN_OPAQUE_MEMORY)) {
        return MFX_ERR_UNSUPPORTED;
    }
    request[1] = stage[1];
    return MFX_ERR_NONE;
}

mfxStatus MFXVideoVPPPlugin::Init(mfxVideoParam* par, mfxVideoParam* first, mfxVideoParam* second)
{
    // The plug-in works at the geometry that QueryIOSurf gave its frames; the second stage crops from it.
    if (par && m_PluginParams.vpp.In.FourCC == 0) {
        // A zero FourCC is taken to mean that QueryIOSurf has stored nothing, and only then do the
        // caller's parameters stand in.
        m_PluginParams = *par;
    }
    mfxStatus sts = AllocateIntermediateFrames();
    if (sts < MFX_ERR_NONE) {
        return sts;
    }
    if (!m_pPlugin) {
        return MFX_ERR_NOT_INITIALIZED;
    }
    if (!m_bPluginRegistered) {
        const mfxPlugin record = MakePluginRecord(m_pPlugin);
        sts = MFXVideoUSER_Register(m_Session, MFX_PLUGINTYPE_VIDEO_GENERAL, &record);
        if (sts != MFX_ERR_NONE) {
            return sts;
        }
        m_bPluginRegistered = true;
    }
    sts = m_pPlugin->Init(&m_PluginParams);
    if (sts == MFX_ERR_NONE && m_pAuxParams) {
        sts = m_pPlugin->SetAuxParams(m_pAuxParams, m_nAuxParamsSize);
    }
    // Warnings end Init here too, whereas the stages below stop it only with negative values.
    if (sts != MFX_ERR_NONE) {
        return sts;
    }
    if (first) {
        if (!m_pFirstVpp) {
            return MFX_ERR_UNSUPPORTED;
        }
        sts = m_pFirstVpp->Init(first);
        if (sts < MFX_ERR_NONE) {
            return sts;
        }
    } else if (m_pFirstVpp) {
        // A stage that QueryIOSurf created must get its parameters here, or frames would be sent
        // to an uninitialized stage.
        return MFX_ERR_UNSUPPORTED;
    }
    if (second) {
        if (!m_pSecondVpp) {
            return MFX_ERR_UNSUPPORTED;
        }
        sts = m_pSecondVpp->Init(second);
        if (sts < MFX_ERR_NONE) {
            return sts;
        }
    } else if (m_pSecondVpp) {
        return MFX_ERR_UNSUPPORTED;
    }
    return MFX_ERR_NONE;
}

mfxStatus MFXVideoVPPPlugin::RunFrameVPPAsync(mfxFrameSurface1* in, mfxFrameSurface1* out, mfxExtVppAuxData*,
                                              mfxSyncPoint* syncp)
{
    mfxStatus sts = MFX_ERR_NONE;
    if (m_pFirstVpp) {
        mfxFrameSurface1* target = WaitForFreeSurface(m_FirstSurfaces);
        if (!target) {
            return MFX_ERR_MEMORY_ALLOC;
        }
        mfxSyncPoint sync = nullptr;
        // This sync point stays local: the SDK orders the dependent tasks by the surface they
        // share, so the caller waits only for the last step.
        sts = WhileBusy([&] { return m_pFirstVpp->RunFrameVPPAsync(in, target, nullptr, &sync); });
        if (sts != MFX_ERR_NONE) {
            return sts;
        }
        in = target;
    }
    if (m_pPlugin && in) {
        mfxFrameSurface1* target = out;
        if (m_pSecondVpp) {
            target = WaitForFreeSurface(m_SecondSurfaces);
            if (!target) {
                return MFX_ERR_MEMORY_ALLOC;
            }
        }
        mfxSyncPoint sync = nullptr;
        const mfxHDL inputs[1] = {in};
        const mfxHDL outputs[1] = {target};
        sts = WhileBusy([&] {
            const mfxStatus result = MFXVideoUSER_ProcessFrameAsync(m_Session, inputs, 1, outputs, 1, &sync);
            target->Info.PicStruct = in->Info.PicStruct;
            return result;
        });
        // Without a second stage the chain ends here and the caller gets the plug-in's sync point.
        // With one, only a negative status ends it; a warning lets the frame go on.
        if (!m_pSecondVpp || sts < MFX_ERR_NONE) {
            if (syncp) {
                *syncp = sync;
            }
            return sts;
        }
        in = target;
    }
    if (!in) {
        // A null input gets here when there is no first stage to take it, and the plug-in is not
        // called for it.
        return MFX_ERR_MORE_DATA;
    }
    if (!m_pSecondVpp) {
        return MFX_ERR_UNSUPPORTED;  // a chain of nothing but a plug-in has returned above
    }
    return WhileBusy([&] { return m_pSecondVpp->RunFrameVPPAsync(in, out, nullptr, syncp); });
}

void MFXVideoVPPPlugin::CloseStages()
{
    delete m_pFirstVpp;  // closes its stage
    m_pFirstVpp = nullptr;
    delete m_pSecondVpp;
    m_pSecondVpp = nullptr;
    m_bHasFirstParams = m_bHasSecondParams = false;
    if (m_CloneSession) {
        // The second stage may live in the clone, so both stages are deleted before it is closed,
        // and it leaves the join first.
        MFXDisjoinSession(m_CloneSession);
        MFXClose(m_CloneSession);
        m_CloneSession = nullptr;
    }
}

mfxStatus MFXVideoVPPPlugin::Close()
{
    DeletePlugin();
    if (m_hPluginDll) {
        FreeLibrary(m_hPluginDll);
        m_hPluginDll = nullptr;
    }
    CloseStages();
    // Clearing the FourCC makes the next Init take its caller's parameters unless QueryIOSurf runs
    // before it.
    m_PluginParams = {};
    return MFX_ERR_NONE;
}

mfxStatus MFXVideoVPPPlugin::Reset(mfxVideoParam*, mfxVideoParam*, mfxVideoParam*)
{
    return MFX_ERR_UNSUPPORTED;
}

mfxStatus MFXVideoVPPPlugin::Query(mfxVideoParam*, mfxVideoParam*, mfxVideoParam*)
{
    return MFX_ERR_UNSUPPORTED;
}

mfxStatus MFXVideoVPPPlugin::GetVideoParam(mfxVideoParam*, mfxVideoParam*)
{
    return MFX_ERR_UNSUPPORTED;
}

mfxStatus MFXVideoVPPPlugin::GetVPPStat(mfxVPPStat*, mfxVideoParam*)
{
    return MFX_ERR_UNSUPPORTED;
}
