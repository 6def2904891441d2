// The colour-conversion plug-in: a general SDK plug-in that converts RGB4 frames into NV12. The
// pre-processing chain registers it and runs it before one SDK stage. Submit runs on the thread that submits
// to the chain, Execute and FreeResources on the SDK's worker threads; the only datum they share is each
// task's busy flag.
#pragma once

#include <atomic>
#include <cstdint>

#include "engine/preprocess/vpp_plugin.h"

struct CSCStripe {
    int firstRow;
    int lastRow;  // inclusive
    bool bBottomUp;
};

// Converts the frames of one task.
class CSCProcessor {
public:
    virtual ~CSCProcessor() = default;
    virtual mfxStatus SetAllocator(mfxFrameAllocator* pAllocator);
    virtual mfxStatus Init(mfxFrameSurface1* pIn, mfxFrameSurface1* pOut);
    virtual mfxStatus Process(const CSCStripe* pStripe);

    mfxStatus LockSurface(mfxFrameSurface1* pSurface);
    mfxStatus UnlockSurface(mfxFrameSurface1* pSurface);

private:
    mfxFrameSurface1* m_pIn = nullptr;
    mfxFrameSurface1* m_pOut = nullptr;
    mfxFrameAllocator* m_pAllocator = nullptr;
};

class CSCPlugin : public preprocess::MFXPluginBase {
public:
    CSCPlugin();
    ~CSCPlugin() override;

    mfxStatus Init(mfxVideoParam* par) override;
    mfxStatus PluginInit(mfxCoreInterface* core) override;
    mfxStatus PluginClose() override;
    mfxStatus GetPluginParam(mfxPluginParam* par) override;
    mfxStatus Execute(mfxThreadTask task, mfxU32 threadNumber, mfxU32 callNumber) override;
    mfxStatus FreeResources(mfxThreadTask task, mfxStatus sts) override;
    mfxStatus QueryIOSurf(mfxVideoParam* par, mfxFrameAllocRequest* in, mfxFrameAllocRequest* out) override;
    void Release() override;
    mfxStatus Close() override;
    mfxStatus SetAuxParams(void* auxParam, int auxParamSize) override;
    mfxStatus SetHandle(mfxHandleType type, mfxHDL handle) override;
    mfxStatus SetAllocator(mfxFrameAllocator* allocator) override;
    mfxStatus Submit(const mfxHDL* in, mfxU32 inCount, const mfxHDL* out, mfxU32 outCount,
                     mfxThreadTask* task) override;

    mfxStatus CopyFrameProperties(const mfxFrameSurface1* from, mfxFrameSurface1* to);
    mfxU32 FindFreeTask() const;
    mfxStatus CheckVideoParam(const mfxVideoParam* par) const;
    mfxStatus CheckSurfaces(const mfxFrameSurface1* in, const mfxFrameSurface1* out) const;

    mfxU32 GetTaskCount() const { return m_nTasks; }
    const CSCStripe* GetStripes() const { return m_pStripes; }

private:
    struct Task {
        mfxFrameSurface1* pIn;
        mfxFrameSurface1* pOut;
        std::atomic<bool> bBusy;
        CSCProcessor* pProcessor;
        // The worker of a running task lives here, so that a frame costs no allocation.
        alignas(CSCProcessor) unsigned char processorStorage[sizeof(CSCProcessor)];
    };
    void FreeTables();

    bool m_bInitialized = false;
    mfxCoreInterface* m_pCore = nullptr;
    mfxVideoParam m_VideoParam{};
    mfxPluginParam m_PluginParam{};
    Task* m_pTasks = nullptr;
    mfxU32 m_nTasks = 0;
    mfxFrameAllocator* m_pAllocator = nullptr;
    CSCStripe* m_pStripes = nullptr;
    mfxU32 m_nStripes = 0;
};

preprocess::MFXPluginBase* CreateCSCPlugin();

// Maps a surface through the allocator unless it arrives mapped; one that arrives mapped with a memory id of
// its own is refused. Unlocking undoes only a mapping that the allocator made.
mfxStatus LockFrameSurface(mfxFrameAllocator* pAllocator, mfxFrameSurface1* pSurface);
mfxStatus UnlockFrameSurface(mfxFrameAllocator* pAllocator, mfxFrameSurface1* pSurface);

// Converts one stripe of explicit frame data without locking anything.
mfxStatus ConvertRGB4ToNV12Stripe(const mfxFrameData* pInData, const mfxFrameInfo* pInInfo,
                                  mfxFrameData* pOutData, const mfxFrameInfo* pOutInfo,
                                  const CSCStripe* pStripe);
