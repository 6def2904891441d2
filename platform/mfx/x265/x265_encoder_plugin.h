// The H.265 encoder plug-in: an SDK encoder plug-in over x265.
//
// The SDK runtime calls EncodeFrameSubmit on the application's thread and Execute and FreeResources on its
// own; every other call comes from the application's thread. x265 encodes while EncodeFrameSubmit runs, so
// that the plug-in knows there whether the frame yields an access unit (a task) or is kept back
// (MFX_ERR_MORE_DATA); x265 runs the heavy work on its own threads, and Execute copies the finished access
// unit into the bitstream.
#pragma once

// The SDK header uses NULL without including its definition.
#include <cstddef>

#include <mfxplugin++.h>

#include <cstdint>
#include <deque>
#include <list>
#include <map>
#include <memory>
#include <mutex>
#include <vector>

#include <x265.h>

#include "platform/mfx/x265/parameter_sets.h"

namespace x265plugin {

class X265EncoderPlugin final : public MFXEncoderPlugin {
public:
    X265EncoderPlugin();
    ~X265EncoderPlugin() override;
    X265EncoderPlugin(const X265EncoderPlugin&) = delete;
    X265EncoderPlugin& operator=(const X265EncoderPlugin&) = delete;

    mfxStatus PluginInit(mfxCoreInterface* core) override;
    mfxStatus PluginClose() override;
    mfxStatus GetPluginParam(mfxPluginParam* par) override;
    mfxStatus Execute(mfxThreadTask task, mfxU32 threadId, mfxU32 callCount) override;
    mfxStatus FreeResources(mfxThreadTask task, mfxStatus sts) override;
    void Release() override;
    mfxStatus Close() override;
    mfxStatus SetAuxParams(void* auxParam, int auxParamSize) override;

    mfxStatus Init(mfxVideoParam* par) override;
    mfxStatus QueryIOSurf(mfxVideoParam* par, mfxFrameAllocRequest* in, mfxFrameAllocRequest* out) override;
    mfxStatus Query(mfxVideoParam* in, mfxVideoParam* out) override;
    mfxStatus Reset(mfxVideoParam* par) override;
    mfxStatus GetVideoParam(mfxVideoParam* par) override;

    mfxStatus EncodeFrameSubmit(mfxEncodeCtrl* ctrl, mfxFrameSurface1* surface, mfxBitstream* bs,
                                mfxThreadTask* task) override;

private:
    // One access unit on its way into the bitstream that the application gave with it.
    struct Task {
        mfxBitstream* bitstream = nullptr;
        std::vector<uint8_t> accessUnit;
        mfxU64 timeStamp = 0;
        mfxI64 decodeTimeStamp = 0;
        mfxU16 frameType = 0;
    };
    struct EncoderCloser {
        void operator()(x265_encoder* encoder) const { x265_encoder_close(encoder); }
    };
    struct ParamFreer {
        void operator()(x265_param* param) const { x265_param_free(param); }
    };
    using Encoder = std::unique_ptr<x265_encoder, EncoderCloser>;
    using Param = std::unique_ptr<x265_param, ParamFreer>;

    mfxStatus OpenEncoder();
    bool ReadParameterSets(x265_encoder* encoder);
    void CloseEncoder();
    mfxStatus ChangeRateControl(const mfxVideoParam& par);
    mfxStatus Encode(mfxEncodeCtrl* ctrl, mfxFrameSurface1* surface, x265_nal*& nals, uint32_t& count,
                     x265_picture& output);
    mfxStatus FeedPicture(mfxEncodeCtrl* ctrl, const mfxFrameData& data, x265_nal*& nals, uint32_t& count,
                          x265_picture& output);
    std::unique_ptr<Task> MakeTask(mfxBitstream* bs, const x265_nal* nals, uint32_t count,
                                   const x265_picture& output);
    void ComputeBufferSize();

    // Guards the encoder and its parameters.
    std::mutex m_encoderLock;
    mfxCoreInterface m_core{};
    bool m_hasCore = false;
    bool m_initialized = false;
    mfxVideoParam m_par{};  // as completed at Init or Reset, without extension buffers
    Param m_x265Param;
    Encoder m_encoder;
    ParameterSets m_parameterSets;
    bool m_fedPicture = false;  // since the encoder was opened
    bool m_draining = false;    // a null surface came; the encoder takes no more pictures
    bool m_drained = false;     // and it has given back all of them
    bool m_rateChangePending = false;
    mfxU16 m_reportedBufferKB = 0;
    mfxU16 m_reportedMultiplier = 1;
    std::vector<uint8_t> m_chromaU, m_chromaV;
    int64_t m_nextPts = 0;
    std::map<int64_t, mfxU64> m_timeStamps;  // by x265's picture number
    std::deque<mfxU64> m_inputOrder;         // time stamps in the order that the frames came

    // Guards the tasks. Each task is in the list from EncodeFrameSubmit to FreeResources.
    std::mutex m_taskLock;
    std::list<std::unique_ptr<Task>> m_tasks;
};

}  // namespace x265plugin
