// What the pre-processing chain requires of a plug-in that it holds, whether made by a factory of this
// library or returned by a plug-in DLL's "CreatePlugin" export. The task operations run on the SDK's worker
// threads, the others on the thread that drives the chain. The names live in a namespace of their own because
// the SDK's headers give the same names to their codec plug-in interfaces.
#pragma once

#include <mfxplugin.h>

namespace preprocess {

struct MFXPlugin {
    virtual ~MFXPlugin() = default;
    virtual mfxStatus Init(mfxVideoParam* par) = 0;
    virtual mfxStatus PluginInit(mfxCoreInterface* core) = 0;
    virtual mfxStatus PluginClose() = 0;
    virtual mfxStatus GetPluginParam(mfxPluginParam* par) = 0;
    virtual mfxStatus Execute(mfxThreadTask task, mfxU32 threadNumber, mfxU32 callNumber) = 0;
    virtual mfxStatus FreeResources(mfxThreadTask task, mfxStatus sts) = 0;
    virtual mfxStatus QueryIOSurf(mfxVideoParam* par, mfxFrameAllocRequest* in,
                                  mfxFrameAllocRequest* out) = 0;
    virtual void Release() = 0;
    virtual mfxStatus Close() = 0;
    virtual mfxStatus SetAuxParams(void* auxParam, int auxParamSize) = 0;
};

struct MFXPluginBase : MFXPlugin {
    virtual mfxStatus SetHandle(mfxHandleType type, mfxHDL handle) = 0;
    virtual mfxStatus SetAllocator(mfxFrameAllocator* allocator) = 0;
    virtual mfxStatus Submit(const mfxHDL* in, mfxU32 inCount, const mfxHDL* out, mfxU32 outCount,
                             mfxThreadTask* task) = 0;
};

// A factory that makes a plug-in, or null.
using PluginFactory = MFXPluginBase* (*)();

}  // namespace preprocess
