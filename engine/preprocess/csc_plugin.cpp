#include "engine/preprocess/csc_plugin.h"

#include <algorithm>
#include <cstdint>
#include <new>

#include "common/trace/names.h"
#include "common/trace/trace.h"

namespace {

const char* StampText(const mfxFrameSurface1* out)
{
    if (!out) {
        return "Out=NULL!";
    }
    const int64_t stamp = static_cast<int64_t>(out->Data.TimeStamp);
    if (stamp == INT64_MAX) {
        return "MAX_INT64";
    }
    if (stamp == INT64_MIN + 1) {
        return "MIN_INT64";
    }
    if (stamp >= 0x3FFFFFFFFFFFFFFF) {
        return GetDurationText(2000000000);
    }
    if (stamp <= static_cast<int64_t>(0xC000000000000001ULL)) {
        return GetDurationText(-1999999999);
    }
    return GetDurationText(stamp / 90);
}

}  // namespace

CSCPlugin::CSCPlugin()
{
    m_PluginParam.Type = MFX_PLUGINTYPE_VIDEO_GENERAL;
    m_PluginParam.ThreadPolicy = MFX_THREADPOLICY_SERIAL;
    m_PluginParam.MaxThreadNum = 1;
}

CSCPlugin::~CSCPlugin()
{
    delete m_pCore;
    if (m_bInitialized) {
        FreeTables();
    }
}

void CSCPlugin::FreeTables()
{
    for (mfxU32 i = 0; i < m_nTasks; ++i) {
        if (m_pTasks[i].pProcessor) {
            m_pTasks[i].pProcessor->~CSCProcessor();
        }
    }
    delete[] m_pTasks;
    m_pTasks = nullptr;
    m_nTasks = 0;
    delete[] m_pStripes;
    m_pStripes = nullptr;
    m_nStripes = 0;
    m_bInitialized = false;
}

preprocess::MFXPluginBase* CreateCSCPlugin()
{
    return new (std::nothrow) CSCPlugin;
}

mfxStatus CSCPlugin::PluginInit(mfxCoreInterface* core)
{
    if (!core) {
        return MFX_ERR_NULL_PTR;
    }
    const bool allocatorFromCore = m_pCore && m_pAllocator == &m_pCore->FrameAllocator;
    delete m_pCore;
    m_pCore = new (std::nothrow) mfxCoreInterface(*core);
    if (!m_pCore) {
        if (allocatorFromCore) {
            m_pAllocator = nullptr;
        }
        return MFX_ERR_MEMORY_ALLOC;
    }
    if ((!m_pAllocator || allocatorFromCore) && m_pCore->FrameAllocator.pthis) {
        m_pAllocator = &m_pCore->FrameAllocator;
    }
    return MFX_ERR_NONE;
}

mfxStatus CSCPlugin::PluginClose()
{
    if (m_pCore && m_pAllocator == &m_pCore->FrameAllocator) {
        m_pAllocator = nullptr;
    }
    delete m_pCore;
    m_pCore = nullptr;
    return MFX_ERR_NONE;
}

mfxStatus CSCPlugin::GetPluginParam(mfxPluginParam* par)
{
    if (!par) {
        return MFX_ERR_NULL_PTR;
    }
    *par = m_PluginParam;
    return MFX_ERR_NONE;
}

mfxStatus CSCPlugin::CheckVideoParam(const mfxVideoParam* par) const
{
    return par->vpp.In.FourCC == MFX_FOURCC_RGB4 && par->vpp.Out.FourCC == MFX_FOURCC_NV12
               ? MFX_ERR_NONE
               : MFX_ERR_INVALID_VIDEO_PARAM;
}

mfxStatus CSCPlugin::Init(mfxVideoParam* par)
{
    if (!par || !m_pCore) {
        return MFX_ERR_NULL_PTR;
    }
    if (CheckVideoParam(par) != MFX_ERR_NONE) {
        return MFX_ERR_INVALID_VIDEO_PARAM;
    }
    if (m_bInitialized) {
        FreeTables();
    }
    m_VideoParam = *par;
    const mfxU32 tasks = std::max<mfxU32>(par->AsyncDepth, 2);
    m_pTasks = new (std::nothrow) Task[tasks]();
    if (!m_pTasks) {
        return MFX_ERR_MEMORY_ALLOC;
    }
    m_nTasks = tasks;
    const mfxU32 stripes = m_PluginParam.MaxThreadNum;
    m_pStripes = new (std::nothrow) CSCStripe[stripes]();
    if (!m_pStripes) {
        delete[] m_pTasks;
        m_pTasks = nullptr;
        m_nTasks = 0;
        return MFX_ERR_MEMORY_ALLOC;
    }
    m_nStripes = stripes;
    m_bInitialized = true;
    return MFX_ERR_NONE;
}

mfxStatus CSCPlugin::QueryIOSurf(mfxVideoParam* par, mfxFrameAllocRequest* in, mfxFrameAllocRequest* out)
{
    if (!par || !in || !out) {
        return MFX_ERR_NULL_PTR;
    }
    in->Info = par->vpp.In;
    out->Info = par->vpp.Out;
    in->NumFrameMin = out->NumFrameMin = 1;
    in->NumFrameSuggested = out->NumFrameSuggested = static_cast<mfxU16>(par->AsyncDepth + 1);
    return MFX_ERR_NONE;
}

void CSCPlugin::Release()
{
    delete this;
}

mfxStatus CSCPlugin::Close()
{
    if (m_bInitialized) {
        FreeTables();
    }
    return MFX_ERR_NONE;
}

mfxStatus CSCPlugin::SetAuxParams(void* auxParam, int auxParamSize)
{
    if (!auxParam) {
        return MFX_ERR_NULL_PTR;
    }
    if (auxParamSize != 8) {
        return MFX_ERR_INVALID_VIDEO_PARAM;
    }
    const bool bottomUp = static_cast<const mfxU32*>(auxParam)[0] == 1;
    // Stripes share the rows in whole pairs; the last one takes what is left.
    const int rows = m_VideoParam.vpp.In.CropH;
    const int share = m_nStripes ? (rows / static_cast<int>(m_nStripes)) & ~1 : 0;
    for (mfxU32 i = 0; i < m_nStripes; ++i) {
        m_pStripes[i].firstRow = static_cast<int>(i) * share;
        m_pStripes[i].lastRow = i + 1 == m_nStripes ? rows - 1 : static_cast<int>(i + 1) * share - 1;
        m_pStripes[i].bBottomUp = bottomUp;
    }
    return MFX_ERR_NONE;
}

mfxStatus CSCPlugin::SetHandle(mfxHandleType, mfxHDL)
{
    return MFX_ERR_NONE;
}

mfxStatus CSCPlugin::SetAllocator(mfxFrameAllocator* allocator)
{
    m_pAllocator = allocator;
    return MFX_ERR_NONE;
}

mfxStatus CSCPlugin::CopyFrameProperties(const mfxFrameSurface1* from, mfxFrameSurface1* to)
{
    if (!to) {
        return MFX_ERR_NULL_PTR;
    }
    to->Info.PicStruct = from->Info.PicStruct;
    to->Info.FrameRateExtN = from->Info.FrameRateExtN;
    to->Info.FrameRateExtD = from->Info.FrameRateExtD;
    to->Info.AspectRatioW = from->Info.AspectRatioW;
    to->Info.AspectRatioH = from->Info.AspectRatioH;
    to->Data.TimeStamp = from->Data.TimeStamp;
    to->Data.FrameOrder = from->Data.FrameOrder;
    to->Data.DataFlag = from->Data.DataFlag;
    to->Data.Corrupted = from->Data.Corrupted;
    return MFX_ERR_NONE;
}

mfxU32 CSCPlugin::FindFreeTask() const
{
    for (mfxU32 i = 0; i < m_nTasks; ++i) {
        if (!m_pTasks[i].bBusy.load(std::memory_order_acquire)) {
            return i;
        }
    }
    return m_nTasks;
}

mfxStatus CSCPlugin::CheckSurfaces(const mfxFrameSurface1* in, const mfxFrameSurface1* out) const
{
    if (!in || !out) {
        return MFX_ERR_NULL_PTR;
    }
    const mfxFrameInfo& vin = m_VideoParam.vpp.In;
    const mfxFrameInfo& vout = m_VideoParam.vpp.Out;
    if (in->Info.CropW != vin.CropW || in->Info.CropH != vin.CropH || in->Info.FourCC != vin.FourCC ||
        out->Info.CropW != vout.CropW || out->Info.CropH != vout.CropH || out->Info.FourCC != vout.FourCC) {
        return MFX_ERR_INVALID_VIDEO_PARAM;
    }
    return MFX_ERR_NONE;
}

mfxStatus CSCPlugin::Submit(const mfxHDL* in, mfxU32 inCount, const mfxHDL* out, mfxU32 outCount,
                            mfxThreadTask* task)
{
    if (!in || !out || !in[0] || !out[0] || !task) {
        return MFX_ERR_NULL_PTR;
    }
    if (inCount != 1 || outCount != 1) {
        return MFX_ERR_UNSUPPORTED;
    }
    if (!m_pCore || !m_bInitialized) {
        return MFX_ERR_NOT_INITIALIZED;
    }
    auto* input = static_cast<mfxFrameSurface1*>(in[0]);
    auto* output = static_cast<mfxFrameSurface1*>(out[0]);
    if (CheckSurfaces(input, output) != MFX_ERR_NONE) {
        return MFX_ERR_INVALID_VIDEO_PARAM;
    }
    const mfxU32 index = FindFreeTask();
    if (index == m_nTasks) {
        return MFX_WRN_DEVICE_BUSY;
    }
    Task& record = m_pTasks[index];
    CSCProcessor* processor = new (record.processorStorage) CSCProcessor;
    m_pCore->IncreaseReference(m_pCore->pthis, &input->Data);
    m_pCore->IncreaseReference(m_pCore->pthis, &output->Data);
    CopyFrameProperties(input, output);

    record.pIn = input;
    record.pOut = output;
    record.pProcessor = processor;
    processor->SetAllocator(m_pAllocator);
    processor->Init(input, output);
    record.bBusy.store(true, std::memory_order_release);
    *task = &record;
    return MFX_ERR_NONE;
}

mfxStatus CSCPlugin::Execute(mfxThreadTask task, mfxU32, mfxU32 callNumber)
{
    if (!m_bInitialized || !m_pCore) {
        return MFX_ERR_NOT_INITIALIZED;
    }
    Task* record = static_cast<Task*>(task);
    if (!record || !record->pProcessor) {
        TracePrintf("\nCSPlugin.Exec(%s) - Fatal error: pProcessor is NULL!!!",
                    StampText(record ? record->pOut : nullptr));
        return MFX_ERR_NULL_PTR;
    }
    if (callNumber >= m_nStripes) {
        return MFX_TASK_DONE;
    }
    const mfxStatus sts = record->pProcessor->Process(&m_pStripes[callNumber]);
    if (sts < MFX_ERR_NONE) {
        return sts;
    }
    return callNumber + 1 >= m_nStripes ? MFX_TASK_DONE : MFX_TASK_WORKING;
}

mfxStatus CSCPlugin::FreeResources(mfxThreadTask task, mfxStatus)
{
    if (!m_bInitialized || !m_pCore) {
        return MFX_ERR_NOT_INITIALIZED;
    }
    Task* record = static_cast<Task*>(task);
    if (!record) {
        return MFX_ERR_NULL_PTR;
    }
    if (record->pIn) {
        m_pCore->DecreaseReference(m_pCore->pthis, &record->pIn->Data);
    }
    if (record->pOut) {
        m_pCore->DecreaseReference(m_pCore->pthis, &record->pOut->Data);
    }
    if (record->pProcessor) {
        record->pProcessor->~CSCProcessor();
        record->pProcessor = nullptr;
    }
    record->bBusy.store(false, std::memory_order_release);
    return MFX_ERR_NONE;
}
