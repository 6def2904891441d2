// A host that makes its calls in a random order, from a seed: frames good, short, empty and untimed, pulls,
// drains, flushes, stops and starts, type and settings changes, queries, and a release in mid-stream. It
// keeps its own account of what the transform must answer: every frame accepted after a start comes out
// exactly once by the next drain, in order, and that stretch decodes to those frames.
//
// KENC_RANDOM_HOST_SEED=<seed> replays one seed; KENC_RANDOM_HOST_CALLS=<count> sets the calls per seed
// (KENC_LONG_RUN=1: 100,000).
#include <mferror.h>

#include <atomic>
#include <chrono>
#include <cstdio>
#include <deque>
#include <map>
#include <mutex>
#include <random>
#include <sstream>
#include <thread>

#include "tests/system/reliability.h"

namespace {

// Sizes that take the SDK's pre-processing stage (96 x 64) and the own converter (88 x 60).
const InputFormat FORMATS[] = {
    {"NV12_96x64", Layout::NV12, 96, 64}, {"I420_96x64", Layout::I420, 96, 64},
    {"NV12_88x60", Layout::NV12, 88, 60}, {"I420_88x60", Layout::I420, 88, 60},
    {"YUY2_88x60", Layout::YUY2, 88, 60}, {"RGB32_88x60", Layout::RGB32, 88, 60},
};
// The quality factors drawn stay fine enough for a picture to be told from its neighbours.
constexpr double MINIMUM_DB = 28;
// A call that has not returned after this long is a hang.
constexpr auto HANG = std::chrono::seconds(90);

// The average over a whole picture: NV12 and I420 hold 8 bits of luma a pixel and two chroma
// planes at a quarter of the resolution, so 8 + 2 + 2 = 12. Query computes the expected buffer
// size from it.
int BitsPerPixel(Layout layout)
{
    return layout == Layout::YUY2 ? 16 : layout == Layout::RGB32 ? 32 : 12;
}

// Frames accepted from a start of streaming on, and what came out for them.
struct Stretch {
    // OPEN still takes frames. DRAINED owes one sample for each picture and is what Judge checks.
    // CUT lost its queue to a flush, so no count can be demanded of it.
    enum End { OPEN, DRAINED, CUT };
    // Points into FORMATS, so it stays valid when the host moves on to another input type.
    const InputFormat* format = nullptr;
    // The type in force when the stretch began; ToAnnexB needs it later, when m_Output may already
    // be another.
    ComPtr<IMFMediaType> outputType;
    std::vector<int> pictures;
    std::vector<EncodedSample> samples;
    End end = OPEN;
};

// Names the call under way and the last ones made, for a hang or a failure to print.
class CallLog {
public:
    void Begin(std::string call)
    {
        std::lock_guard lock(m_Mutex);
        m_Recent.push_back(std::move(call));
        // Keeps the last 40 calls, so that a run of 100,000 neither grows the log nor floods the
        // failure message.
        if (m_Recent.size() > 40) {
            m_Recent.pop_front();
        }
        // The time and the busy flag change under one lock, so Hung cannot pair a new call with
        // the start of an earlier one.
        m_Since = std::chrono::steady_clock::now();
        m_Busy = true;
    }
    void End()
    {
        std::lock_guard lock(m_Mutex);
        m_Busy = false;
    }
    // Asked from the watchdog's thread while the host's thread is inside a call. Between calls the
    // log is not busy, so time the host spends on its own account does not count.
    bool Hung()
    {
        std::lock_guard lock(m_Mutex);
        return m_Busy && std::chrono::steady_clock::now() - m_Since > HANG;
    }
    std::string Recent()
    {
        std::lock_guard lock(m_Mutex);
        std::string text;
        for (const std::string& call : m_Recent) {
            text += "\n  " + call;
        }
        return text;
    }

private:
    std::mutex m_Mutex;
    std::deque<std::string> m_Recent;
    std::chrono::steady_clock::time_point m_Since;
    bool m_Busy = false;
};

// Ends the process with the seed on the screen when a call hangs; ctest's time limit would say less.
class Watchdog {
public:
    // The thread starts in the constructor and reads the log until the destructor has joined it,
    // so the log must outlive the watchdog.
    Watchdog(CallLog* log, uint32_t seed)
        : m_Thread([this, log, seed] {
              while (!m_Done) {
                  std::this_thread::sleep_for(std::chrono::milliseconds(200));
                  if (log->Hung()) {
                      std::fprintf(stderr, "\nrandom host, seed %u: a call hangs; the last calls:%s\n", seed,
                                   log->Recent().c_str());
                      std::fflush(stderr);
                      // The hung call cannot be unwound from this thread, so the process ends
                      // without running destructors. That is why the text is flushed first.
                      TerminateProcess(GetCurrentProcess(), 3);
                  }
              }
          })
    {}
    ~Watchdog()
    {
        // The flag has to be set before the join, or the join would wait for ever. The thread sees
        // it after its sleep, so destruction can take about 200 ms.
        m_Done = true;
        m_Thread.join();
    }

private:
    // Must stay declared before m_Thread: members are initialised in this order, and the new
    // thread reads the flag at once.
    std::atomic<bool> m_Done{false};
    std::thread m_Thread;
};

// `accepted` also counts frames of stretches that a flush or a release cut short, so it can exceed
// `checkedFrames`.
struct Tally {
    long calls = 0;
    long accepted = 0;
    long checkedStretches = 0;
    long checkedFrames = 0;
    long releases = 0;
};

// Drives one transform at a time and keeps a model beside it: m_InputSet and m_Output say which
// types are committed, m_Stretch says which frames are owed. Each step makes a call, compares the
// answer with the model and then updates the model. A change in what the transform answers
// therefore needs the matching change here, or later steps fail for the wrong reason.
class RandomHost {
public:
    RandomHost(uint32_t seed, CallLog* log) : m_Seed(seed), m_Random(seed), m_Log(log) {}

    // Makes `calls` calls; false after the first failure.
    bool Run(long calls)
    {
        if (!Create()) {
            return false;
        }
        // Stops at the first failure, since the model and the transform may disagree from then on
        // and later findings would mean nothing.
        for (long i = 0; i < calls && !m_Failed; ++i) {
            Step();
            ++m_Tally.calls;
        }
        if (!m_Failed) {
            // A last drain, so that the final stretch is judged too.
            Message(MFT_MESSAGE_NOTIFY_END_OF_STREAM, "end of stream");
            // The order matters: the message marks an open stretch as drained, the pulls collect
            // its samples, and Judge then compares the counts. Judging before the pulls would
            // report the queued samples as lost.
            PullEverything();
            Judge();
        }
        // The decoding left for Finish works on streams already copied out, so the transform can
        // go first.
        Call("Release", [&] { m_Transform.Reset(); });
        return Finish();
    }

    const Tally& Counts() const { return m_Tally; }

private:
    // `below` must be at least 1; the distribution's bounds are inclusive, so Draw(3) gives 0, 1
    // or 2. Adding, removing or reordering draws changes what a known seed replays, and so may
    // another standard library, whose distribution can map the generator's output differently.
    int Draw(int below) { return std::uniform_int_distribution<int>(0, below - 1)(m_Random); }

    // Every step goes through here to be logged, timed and watched. Calls must not nest, because
    // the inner End would clear the busy flag while the outer call is still running.
    template <class F>
    void Call(std::string name, F f)
    {
        // The first word is the key for the times: "ProcessInput NV12_96x64 #7" counts under
        // "ProcessInput". A name without a space is taken whole, since find then gives npos. It
        // has to be copied before the name is moved into the log.
        const std::string kind = name.substr(0, name.find(' '));
        m_Log->Begin(std::move(name));
        const auto began = std::chrono::steady_clock::now();
        // The log's lock is not held here, so `f` itself may call Fail, which reads the recent
        // calls.
        f();
        m_Seconds[kind] += std::chrono::duration<double>(std::chrono::steady_clock::now() - began).count();
        m_Log->End();
    }

public:
    // Where the time went, by kind of call.
    std::string Times() const
    {
        std::string text;
        for (const auto& [kind, seconds] : m_Seconds) {
            text += " " + kind + " " + std::to_string(static_cast<int>(seconds * 1000)) + " ms;";
        }
        return text;
    }

private:
    void Fail(const std::string& what)
    {
        // Only the first failure is reported; what follows it is likely to be its consequence. The
        // flag also ends the loops in Run, PullEverything and SetType.
        if (!m_Failed) {
            ADD_FAILURE() << "random host, seed " << m_Seed
                          << " (replay with KENC_RANDOM_HOST_SEED=" << m_Seed << "), after " << m_Tally.calls
                          << " calls: " << what << "\nthe last calls:" << m_Log->Recent();
        }
        m_Failed = true;
    }

    // Records a failure but does not leave the caller, so code after it must cope with the failed
    // case or test m_Failed.
    void Expect(bool holds, const std::string& what)
    {
        if (!holds) {
            Fail(what);
        }
    }

    static std::string Hex(HRESULT hr)
    {
        char text[16];
        std::snprintf(text, sizeof text, "0x%08lX", static_cast<unsigned long>(hr));
        return text;
    }

    // Used at the start and after each release in mid-stream. It resets the part of the model that
    // belongs to one transform; picture numbers, tallies and waiting batches carry on.
    bool Create()
    {
        HRESULT hr = E_FAIL;
        Call("CreateInstance", [&] { hr = CreateEncoder(m_Transform.ReleaseAndGetAddressOf()); });
        Expect(hr == S_OK, "creation gave " + Hex(hr));
        if (FAILED(hr)) {
            return false;
        }
        // Independent of what another program left in the registry.
        Call("ResetToDefaults", [&] { hr = CallMethod(m_Transform.Get(), L"ResetToDefaults", {Long(0)}); });
        Expect(hr == S_OK, "ResetToDefaults gave " + Hex(hr));
        m_Format = nullptr;
        m_InputSet = false;
        m_Output.Reset();
        // Drops a stretch that was still open or cut: a released transform owes nothing for it.
        m_HasStretch = false;
        return !m_Failed;
    }

    bool OutputReady()
    {
        DWORD flags = 0;
        HRESULT hr = E_FAIL;
        Call("GetOutputStatus", [&] { hr = m_Transform->GetOutputStatus(&flags); });
        Expect(hr == S_OK, "GetOutputStatus gave " + Hex(hr));
        // If the call failed, the flags are still 0 and the answer is no, which also ends a loop
        // of pulls.
        return flags & MFT_OUTPUT_STATUS_SAMPLE_READY;
    }

    void Step()
    {
        // The roll is out of 1000, so the width of a range is its weight: 400 for good frames, 270
        // for pulls, 117 for queries, 8 for a flush, 2 for a release. A roll of 725 is past 720
        // and below 728, so it flushes. A run of 1000 steps thus releases about twice. One step
        // may make several calls.
        const int roll = Draw(1000);
        if (roll < 400) {
            PushGood(Draw(8) == 0);
        } else if (roll < 430) {
            PushBroken();
        } else if (roll < 700) {
            Pull();
        } else if (roll < 720) {
            Message(Draw(2) ? MFT_MESSAGE_NOTIFY_END_OF_STREAM : MFT_MESSAGE_COMMAND_DRAIN, "drain");
        } else if (roll < 728) {
            Message(MFT_MESSAGE_COMMAND_FLUSH, "flush");
        } else if (roll < 736) {
            Message(MFT_MESSAGE_NOTIFY_END_STREAMING, "end streaming");
        } else if (roll < 756) {
            Message(Draw(2) ? MFT_MESSAGE_NOTIFY_START_OF_STREAM : MFT_MESSAGE_NOTIFY_BEGIN_STREAMING,
                    "start");
        } else if (roll < 766) {
            Message(MFT_MESSAGE_COMMAND_MARKER, "marker");
        } else if (roll < 791) {
            SetInput();
        } else if (roll < 826) {
            SetOutput();
        } else if (roll < 881) {
            ChangeSetting();
        } else if (roll < 998) {
            Query();
        } else {
            Release();
        }
    }

    // A frame of the committed format, timed or not.
    void PushGood(bool untimed)
    {
        // Before the first input type there is still a frame to send, so that the refusal for a
        // missing type is tried too. After a type was cleared, the frame follows the last one.
        const InputFormat& format = m_Format ? *m_Format : FORMATS[0];
        // The number is used up even when the frame is refused, so a stretch's numbers rise but
        // may have gaps. It fixes both the picture's content and its time, picture * FRAME_TIME.
        const int picture = m_NextPicture++;
        ComPtr<IMFSample> sample =
            MakeSample(PackedPicture(format, picture), untimed ? -1 : picture * FRAME_TIME);
        HRESULT hr = E_FAIL;
        Call(std::string("ProcessInput ") + format.name + (untimed ? " untimed #" : " #") +
                 std::to_string(picture),
             [&] { hr = m_Transform->ProcessInput(0, sample.Get(), 0); });
        const bool acceptable = m_InputSet && m_Output;
        if (hr == S_OK) {
            Expect(acceptable, "a frame was accepted without both types");
            Accept(picture);
        } else if (hr == MF_E_TRANSFORM_TYPE_NOT_SET) {
            Expect(!acceptable, "a frame was refused for a missing type with both types set");
        } else if (hr == MF_E_NOTACCEPTING) {
            // Only queued output may refuse a frame, and the queue shrinks only when the host pulls.
            Expect(acceptable && OutputReady(), "a frame was refused with an empty queue");
        } else {
            Fail("a frame gave " + Hex(hr));
        }
    }

    // A sample without a buffer, with an empty buffer, or shorter than a picture: refused with an error.
    void PushBroken()
    {
        const InputFormat& format = m_Format ? *m_Format : FORMATS[0];
        ComPtr<IMFSample> sample;
        const int kind = Draw(3);
        std::string name;
        if (kind == 0) {
            MFCreateSample(&sample);
            name = "ProcessInput without buffer";
        } else {
            Bytes bytes = PackedPicture(format, 0);
            // Kind 1 leaves no bytes. Kind 2 leaves at least half but never the whole picture: of
            // 7920 bytes (88 x 60 at 12 bits) it keeps 3960 + Draw(3960), so 3960 to 7919.
            bytes.resize(kind == 1 ? 0 : bytes.size() / 2 + Draw(static_cast<int>(bytes.size() / 2)));
            // The next number is borrowed for the time but not used up, since this sample must not
            // become a picture.
            sample = MakeSample(bytes, m_NextPicture * FRAME_TIME);
            name = "ProcessInput of " + std::to_string(bytes.size()) + " bytes";
        }
        HRESULT hr = S_OK;
        Call(name, [&] { hr = m_Transform->ProcessInput(0, sample.Get(), 0); });
        // A missing type or a full queue may be reported before the sample itself is looked at, so
        // both are valid answers here, provided that the model agrees.
        if (hr == MF_E_TRANSFORM_TYPE_NOT_SET) {
            Expect(!(m_InputSet && m_Output), "a sample was refused for a missing type with both types set");
            return;
        }
        if (hr == MF_E_NOTACCEPTING) {
            Expect(m_InputSet && m_Output && OutputReady(), "a sample was refused with an empty queue");
            return;
        }
        Expect(FAILED(hr), "a broken sample gave " + Hex(hr));
        // Nothing became of it, but one reference is all that is left of it.
        Expect(ReferenceCount(sample.Get()) == 1, "a refused sample is still referenced");
    }

    // The first frame accepted after a drain or a flush begins a new stretch. Judging the old one
    // at this point also demands that its samples have all been pulled: a transform that takes new
    // frames while drained output is still queued fails the count.
    void Accept(int picture)
    {
        if (!m_HasStretch || m_Stretch.end != Stretch::OPEN) {
            // Must come before the assignment below, which overwrites the stretch to be judged.
            Judge();
            m_Stretch = Stretch{};
            m_Stretch.format = m_Format;
            m_Stretch.outputType = m_Output;
            m_HasStretch = true;
        }
        m_Stretch.pictures.push_back(picture);
        ++m_Tally.accepted;
    }

    // Credits a sample to the current stretch. Since a new stretch begins only at an accepted
    // frame, samples pulled after a drain still go to the stretch that was drained.
    void Pull()
    {
        EncodedSample e;
        HRESULT hr = E_FAIL;
        Call("ProcessOutput", [&] { hr = m_Puller.Pull(m_Transform.Get(), &e); });
        if (hr == S_OK) {
            Expect(m_HasStretch, "a sample came out before any frame went in");
            if (m_HasStretch) {
                m_Stretch.samples.push_back(std::move(e));
                // Catches a duplicated sample at the pull that delivers it. A lost one shows only
                // after the drain, in Judge.
                Expect(m_Stretch.samples.size() <= m_Stretch.pictures.size(),
                       "more samples came out than frames went in");
            }
        } else {
            // Without output there is one right answer, picked from the model: more input is
            // needed when both types are set, otherwise a type is missing.
            Expect(
                hr == (m_InputSet && m_Output ? MF_E_TRANSFORM_NEED_MORE_INPUT : MF_E_TRANSFORM_TYPE_NOT_SET),
                "ProcessOutput gave " + Hex(hr));
        }
    }

    void PullEverything()
    {
        // The bound ends the loop if the transform reports output for ever.
        for (int i = 0; i < 100000 && !m_Failed && OutputReady(); ++i) {
            Pull();
        }
    }

    void Message(MFT_MESSAGE_TYPE message, const char* name)
    {
        HRESULT hr = E_FAIL;
        Call(std::string("ProcessMessage ") + name, [&] { hr = m_Transform->ProcessMessage(message, 0); });
        Expect(hr == S_OK, std::string(name) + " gave " + Hex(hr));
        const bool open = m_HasStretch && m_Stretch.end == Stretch::OPEN;
        // Start and marker messages fall to the default and leave the stretch open, so frames sent
        // before and after them are judged as one stretch.
        switch (message) {
        case MFT_MESSAGE_NOTIFY_END_OF_STREAM:
        case MFT_MESSAGE_COMMAND_DRAIN:
        case MFT_MESSAGE_NOTIFY_END_STREAMING:
            // The end of streaming, too, leaves every accepted frame to be pulled.
            if (open) {
                m_Stretch.end = Stretch::DRAINED;
            }
            break;
        case MFT_MESSAGE_COMMAND_FLUSH:
            // It drops what was queued, the samples of a drained stretch too.
            if (m_HasStretch) {
                // This holds for a drained stretch even when its samples were all pulled before
                // the flush: Judge discards it unchecked.
                m_Stretch.end = Stretch::CUT;
            }
            Expect(!OutputReady(), "output is queued after a flush");
            break;
        default: break;
        }
    }

    // A changed type drains what was encoded before it.
    void TypeChanged()
    {
        // A stretch that was already drained or cut keeps its end; turning CUT into DRAINED would
        // demand samples that a flush has dropped.
        if (m_HasStretch && m_Stretch.end == Stretch::OPEN) {
            m_Stretch.end = Stretch::DRAINED;
        }
    }

    // Calls `set` until queued output no longer refuses it, pulling in between, as hosts do.
    template <class F>
    HRESULT SetType(const std::string& name, F set)
    {
        // If the refusals outlast the tries, or the run has already failed, the caller gets a
        // failing code and its own check reports it.
        HRESULT hr = E_FAIL;
        for (int tries = 0; tries < 1000 && !m_Failed; ++tries) {
            Call(name, [&] { hr = set(); });
            if (hr != MF_E_TRANSFORM_CANNOT_CHANGE_MEDIATYPE_WHILE_PROCESSING) {
                break;
            }
            // Samples pulled here belong to the stretch encoded under the old type. The callers
            // therefore update the model only after SetType returns.
            PullEverything();
        }
        return hr;
    }

    void SetInput()
    {
        // Of ten draws, 0 clears the type, 1 only tests one, and the other eight commit one.
        const int kind = Draw(10);
        if (kind == 0) {
            HRESULT hr = E_FAIL;
            Call("SetInputType NULL", [&] { hr = m_Transform->SetInputType(0, nullptr, 0); });
            Expect(hr == S_OK, "clearing the input type gave " + Hex(hr));
            // The format and the stretch are left alone: setting the same format again later
            // continues the open stretch.
            m_InputSet = false;
            return;
        }
        const InputFormat& format = FORMATS[Draw(static_cast<int>(std::size(FORMATS)))];
        const DWORD flags = kind == 1 ? MFT_SET_TYPE_TEST_ONLY : 0;
        ComPtr<IMFMediaType> type = MakeInputType(format);
        const HRESULT hr = SetType(std::string("SetInputType ") + format.name + (flags ? " test only" : ""),
                                   [&] { return m_Transform->SetInputType(0, type.Get(), flags); });
        Expect(hr == S_OK, std::string("SetInputType ") + format.name + " gave " + Hex(hr));
        // A test-only call must change nothing in the transform, so nothing changes in the model.
        // Later queries and frames would show a difference.
        if (flags || m_Failed) {
            return;
        }
        // Comparing addresses is enough, as the formats all come from FORMATS. The first type, or
        // the same one again, drains nothing.
        if (m_Format && m_Format != &format) {
            TypeChanged();
            // The output type survives a change of layout but not of size: from NV12_96x64 to
            // I420_96x64 it stays, to NV12_88x60 it is gone and frames are refused until a new one
            // is set.
            if (m_Format->width != format.width || m_Format->height != format.height) {
                m_Output.Reset();
            }
        }
        m_Format = &format;
        m_InputSet = true;
    }

    void SetOutput()
    {
        HRESULT hr = E_FAIL;
        if (Draw(10) == 0) {
            Call("SetOutputType NULL", [&] { hr = m_Transform->SetOutputType(0, nullptr, 0); });
            Expect(hr == S_OK, "clearing the output type gave " + Hex(hr));
            // The stretch stays open here. With no type left to compare, the next committed output
            // type counts as a change and drains it, even if it equals the old one.
            m_Output.Reset();
            return;
        }
        const auto index = static_cast<DWORD>(Draw(3));
        ComPtr<IMFMediaType> offered;
        Call("GetOutputAvailableType " + std::to_string(index),
             [&] { hr = m_Transform->GetOutputAvailableType(0, index, &offered); });
        // Output types are offered on the strength of the input type, so without one the only
        // right answer is the error, and there is nothing to set.
        if (!m_InputSet) {
            Expect(hr == MF_E_TRANSFORM_TYPE_NOT_SET, "an output type was offered without an input type");
            return;
        }
        Expect(hr == S_OK, "GetOutputAvailableType gave " + Hex(hr));
        if (FAILED(hr)) {
            return;
        }
        const DWORD flags = Draw(8) == 0 ? MFT_SET_TYPE_TEST_ONLY : 0;
        hr = SetType(std::string("SetOutputType") + (flags ? " test only" : ""),
                     [&] { return m_Transform->SetOutputType(0, offered.Get(), flags); });
        Expect(hr == S_OK, "SetOutputType gave " + Hex(hr));
        if (flags || m_Failed) {
            return;
        }
        BOOL same = FALSE;
        // Only a type with the same attributes and values counts as unchanged and lets the stretch
        // go on. No earlier type, or a comparison that fails, counts as a change.
        if (!m_Output || FAILED(m_Output->Compare(offered.Get(), MF_ATTRIBUTES_MATCH_ALL_ITEMS, &same))) {
            same = FALSE;
        }
        if (!same) {
            TypeChanged();
        }
        m_Output = offered;
    }

    // Puts a random value, reads it back and expects the same number. The stretch is not ended:
    // frames before and after the change must still come out complete and decode as one stream. A
    // setting stays in force until it is drawn again or the transform is released.
    void ChangeSetting()
    {
        struct Setting {
            const wchar_t* name;
            int low, high;
        };
        static const Setting SETTINGS[] = {{L"QualityFactor", 18, 30},    {L"IFrameInterval", 0, 30},
                                           {L"IFrameIntervalUnit", 0, 1}, {L"PFrameInterval", 0, 4},
                                           {L"BitRate", 500000, 4000000}, {L"OutputFormat", 0, 2},
                                           {L"EnableRateControl", 0, 1}};
        const Setting& s = SETTINGS[Draw(static_cast<int>(std::size(SETTINGS)))];
        // Both ends can be drawn: for QualityFactor, 18 + Draw(13) gives 18 to 30.
        const long value = s.low + Draw(s.high - s.low + 1);
        const bool flag = std::wstring(s.name) == L"EnableRateControl";
        std::string name(s.name, s.name + wcslen(s.name));
        HRESULT hr = E_FAIL;
        Call("put " + name + " " + std::to_string(value),
             [&] { hr = PutProperty(m_Transform.Get(), s.name, flag ? Bool(value != 0) : Long(value)); });
        Expect(hr == S_OK, "put " + name + " gave " + Hex(hr));
        VARIANT read;
        Call("get " + name, [&] { hr = GetProperty(m_Transform.Get(), s.name, &read); });
        Expect(hr == S_OK, "get " + name + " gave " + Hex(hr));
        // A true VARIANT_BOOL is -1, so it is turned into 1 before the comparison with the drawn
        // value.
        const long back = read.vt == VT_BOOL ? (read.boolVal ? 1 : 0) : read.lVal;
        Expect(back == value, "get " + name + " gave " + std::to_string(back));
        // Out of range, refused.
        if (std::wstring(s.name) == L"QualityFactor") {
            Call("put QualityFactor 52", [&] { hr = PutProperty(m_Transform.Get(), s.name, Long(52)); });
            Expect(hr == E_INVALIDARG, "QualityFactor 52 gave " + Hex(hr));
        }
    }

    void Query()
    {
        HRESULT hr = E_FAIL;
        switch (Draw(5)) {
        case 0: {
            MFT_INPUT_STREAM_INFO info{};
            Call("GetInputStreamInfo", [&] { hr = m_Transform->GetInputStreamInfo(0, &info); });
            Expect(hr == S_OK, "GetInputStreamInfo gave " + Hex(hr));
            if (m_InputSet) {
                // Width is rounded up to a multiple of 16 and height to one of 32: 88 x 60 becomes
                // 96 x 64. In NV12 a row is 96 * 12 / 8 = 144 bytes, so 64 rows give 9216; in
                // RGB32 it is 384 bytes a row and 24576 in all.
                const int w = (m_Format->width + 15) / 16 * 16, h = (m_Format->height + 31) / 32 * 32;
                const auto size = static_cast<DWORD>(h) * ((w * BitsPerPixel(m_Format->layout) + 7) / 8);
                Expect(info.cbSize == size, "input stream size " + std::to_string(info.cbSize));
            }
            break;
        }
        case 1: {
            MFT_OUTPUT_STREAM_INFO info{};
            Call("GetOutputStreamInfo", [&] { hr = m_Transform->GetOutputStreamInfo(0, &info); });
            Expect(hr == S_OK && info.cbAlignment == 16, "GetOutputStreamInfo gave " + Hex(hr));
            break;
        }
        case 2: {
            DWORD flags = 0;
            Call("GetInputStatus", [&] { hr = m_Transform->GetInputStatus(0, &flags); });
            if (!(m_InputSet && m_Output)) {
                Expect(hr == MF_E_TRANSFORM_TYPE_NOT_SET,
                       "GetInputStatus without both types gave " + Hex(hr));
                break;
            }
            Expect(hr == S_OK, "GetInputStatus gave " + Hex(hr));
            // Refusing input is right only while output is queued. OutputReady makes a call of its
            // own, and only when the first test fails.
            Expect(flags == MFT_INPUT_STATUS_ACCEPT_DATA || OutputReady(),
                   "input refused with an empty queue");
            break;
        }
        case 3: {
            ComPtr<IMFMediaType> type;
            Call("GetInputCurrentType", [&] { hr = m_Transform->GetInputCurrentType(0, &type); });
            Expect(hr == (m_InputSet ? S_OK : MF_E_TRANSFORM_TYPE_NOT_SET),
                   "GetInputCurrentType gave " + Hex(hr));
            break;
        }
        default: {
            ComPtr<IMFMediaType> type;
            Call("GetOutputCurrentType", [&] { hr = m_Transform->GetOutputCurrentType(0, &type); });
            Expect(hr == (m_Output ? S_OK : MF_E_TRANSFORM_TYPE_NOT_SET),
                   "GetOutputCurrentType gave " + Hex(hr));
            break;
        }
        }
    }

    // The last reference goes while frames may be in flight and samples queued.
    void Release()
    {
        // A drained stretch is collected and judged first, since its samples would go with the
        // transform. An open or cut one is given up, and Create forgets it.
        if (m_HasStretch && m_Stretch.end == Stretch::DRAINED) {
            PullEverything();
            Judge();
        }
        Call("Release in mid-stream", [&] { m_Transform.Reset(); });
        ++m_Tally.releases;
        // The result needs no test: a failed creation sets m_Failed, which ends the loop in Run
        // before another step uses the empty pointer.
        Create();
    }

    // A drained stretch gave exactly its frames; its stream waits to be decoded with others of its size.
    void Judge()
    {
        if (!m_HasStretch || m_Stretch.end != Stretch::DRAINED || m_Failed) {
            m_HasStretch = false;
            return;
        }
        // Cleared on every way out, so a stretch is judged at most once. m_Stretch itself keeps
        // its content until the next accepted frame, so the reference below is good.
        m_HasStretch = false;
        const Stretch& s = m_Stretch;
        if (s.samples.size() != s.pictures.size()) {
            Fail(Describe(s.format, s.pictures) + ": " + std::to_string(s.samples.size()) +
                 " samples came out");
            return;
        }
        // Width and height in one key: 96 x 64 gives 960064 and 88 x 60 gives 880060. It is unique
        // as long as heights stay below 10000. Formats of one size share a batch whatever their
        // layout.
        Batch& batch = m_Batches[s.format->width * 10000 + s.format->height];
        batch.pieces.push_back({s.format, s.pictures, ToAnnexB(s.outputType.Get(), s.samples)});
        batch.pictures += s.pictures.size();
        ++m_Tally.checkedStretches;
        m_Tally.checkedFrames += static_cast<long>(s.pictures.size());
        // Limits how much waits in memory and how far a failure is reported from its cause, while
        // one decoder run still serves many short stretches.
        if (batch.pictures >= 400) {
            Decode(&batch);
        }
    }

public:
    // Decodes what is left; false after a failure.
    bool Finish()
    {
        // Decode empties each batch, so calling this again does no harm. After a failure the
        // batches are skipped.
        for (auto& [size, batch] : m_Batches) {
            Decode(&batch);
        }
        return !m_Failed;
    }

private:
    // Stretches of one picture size, each a stream of its own from a parameter set and a clean picture on,
    // decoded together: one decoder run for many of them.
    struct Piece {
        const InputFormat* format;
        std::vector<int> pictures;
        Bytes stream;
    };
    struct Batch {
        std::vector<Piece> pieces;
        size_t pictures = 0;
    };

    static std::string Describe(const InputFormat* format, const std::vector<int>& pictures)
    {
        // Needs at least one picture for front(); a stretch has one from the start, as Accept adds
        // it right after creating the stretch. Only the first number is given, since the numbers
        // may have gaps.
        return std::to_string(pictures.size()) + " frames of " + format->name + " from #" +
               std::to_string(pictures.front());
    }

    // The demuxer's note, with its follow-ups, that a later stream reorders deeper than the first: streams of
    // other B-picture settings follow one another here.
    static std::string WithoutReorderNotes(const std::string& messages)
    {
        std::istringstream lines(messages);
        std::string line, kept;
        while (std::getline(lines, line)) {
            // Just these three texts are dropped. Other lines stay, and Mismatch treats what is
            // left as a failure.
            if (line.find("video_delay is larger in decoder than demuxer") == std::string::npos &&
                line.find("If you want to help, upload a sample") == std::string::npos &&
                line.find("Last message repeated") == std::string::npos) {
                kept += line + "\n";
            }
        }
        return kept;
    }

    // Whether the pieces decode, in order, to their pictures; the reason when they do not.
    static std::string Mismatch(const std::vector<Piece>& pieces)
    {
        Bytes stream;
        std::vector<std::pair<const Piece*, int>> expected;
        for (const Piece& p : pieces) {
            stream.insert(stream.end(), p.stream.begin(), p.stream.end());
            for (int picture : p.pictures) {
                // Built in the order of the joined streams, so entry i is what the decoder's
                // picture i must show.
                expected.emplace_back(&p, picture);
            }
        }
        DecodedVideo video = DecodeWithFfmpeg(stream);
        // A stretch decoded alone has no stream before it to differ from, so there the note is not
        // excused.
        if (pieces.size() > 1) {
            video.messages = WithoutReorderNotes(video.messages);
        }
        // A message from the decoder is a failure even when the number of pictures is right.
        if (!video.messages.empty() || video.pictures.size() != expected.size()) {
            return std::to_string(video.pictures.size()) + " of " + std::to_string(expected.size()) +
                   " pictures decoded; " + video.messages;
        }
        for (size_t i = 0; i < expected.size(); ++i) {
            const InputFormat* f = expected[i].first->format;
            // The expected picture is drawn anew from its number. Comparing by position finds
            // swapped or repeated pictures that the count alone would miss.
            const testing::AssertionResult alike = LooksLike(
                video.pictures[i], MovingPicture(f->width, f->height, expected[i].second), MINIMUM_DB);
            if (!alike) {
                return "picture #" + std::to_string(expected[i].second) + ": " + alike.message();
            }
        }
        return {};
    }

    void Decode(Batch* batch)
    {
        if (batch->pieces.empty() || m_Failed) {
            return;
        }
        // Wrapped in Call so that the watchdog covers the decoder too, and its time is listed
        // under "decoding".
        Call("decoding " + std::to_string(batch->pictures) + " pictures", [&] {
            const std::string together = Mismatch(batch->pieces);
            if (together.empty()) {
                return;
            }
            // Find the stretch that fails by itself.
            for (const Piece& p : batch->pieces) {
                const std::string why = Mismatch({p});
                if (!why.empty()) {
                    Fail(Describe(p.format, p.pictures) + ": " + why);
                    return;
                }
            }
            // Each stretch passed alone, so the fault shows only where one stream follows another
            // in the same decoder.
            Fail("the stretches decode one by one, but not one after another: " + together);
        });
        batch->pieces.clear();
        batch->pictures = 0;
    }

    const uint32_t m_Seed;
    std::mt19937 m_Random;
    CallLog* m_Log;
    bool m_Failed = false;
    Tally m_Tally;

    ComPtr<IMFTransform> m_Transform;
    const InputFormat* m_Format = nullptr;  // the last committed input type; a cleared type keeps it
    bool m_InputSet = false;
    ComPtr<IMFMediaType> m_Output;  // the committed output type
    bool m_HasStretch = false;
    Stretch m_Stretch;
    // Not reset with a new transform: a picture number stands for one frame in the whole run, and
    // times keep rising across releases.
    int m_NextPicture = 0;
    OutputPuller m_Puller;
    std::map<std::string, double> m_Seconds;
    std::map<int, Batch> m_Batches;
};

class RandomHostTest : public EncoderTest {};

TEST_F(RandomHostTest, AnyOrderOfCallsLosesNoFrameAndEveryDrainedStretchDecodes)
{
    // A negative number means no replay, so seed 0 can be replayed as well.
    const long replay = EnvironmentNumber("KENC_RANDOM_HOST_SEED", -1);
    // The 32-bit loader runs under an emulator, several times slower.
    const long shortForm = sizeof(void*) == 8 ? 1000 : 300;
    const long calls = EnvironmentNumber("KENC_RANDOM_HOST_CALLS", LongRun() ? 100000 : shortForm);
    std::vector<uint32_t> seeds;
    if (replay >= 0) {
        seeds.push_back(static_cast<uint32_t>(replay));
    } else {
        // A new seed each run, printed before it is used.
        seeds.push_back(std::random_device{}());
        // The short run adds a fixed seed, so that part of it makes the same draws each time. A
        // long run spends its time on the new seed alone.
        if (!LongRun()) {
            seeds.push_back(1);
        }
    }
    Tally total;
    const auto began = std::chrono::steady_clock::now();
    for (uint32_t seed : seeds) {
        std::printf("random host: seed %u, %ld calls\n", seed, calls);
        // Flushed so that the seed is already on the screen if the process dies during the run.
        std::fflush(stdout);
        // The order of these three matters: they are destroyed in reverse, so the watchdog's
        // thread has been joined before the log it reads goes away.
        CallLog log;
        Watchdog watchdog(&log, seed);
        RandomHost host(seed, &log);
        const bool passed = host.Run(calls);
        const Tally& t = host.Counts();
        std::printf("random host: seed %u:%s\n", seed, host.Times().c_str());
        total.calls += t.calls;
        total.accepted += t.accepted;
        total.checkedStretches += t.checkedStretches;
        total.checkedFrames += t.checkedFrames;
        total.releases += t.releases;
        // No assertion is needed, as Fail has already recorded the failure; the remaining seed is
        // skipped.
        if (!passed) {
            break;
        }
    }
    const double seconds = std::chrono::duration<double>(std::chrono::steady_clock::now() - began).count();
    std::printf(
        "random host: %ld calls, %ld frames accepted, %ld drained stretches of %ld frames decoded, "
        "%ld releases in mid-stream, %.0f s\n",
        total.calls, total.accepted, total.checkedStretches, total.checkedFrames, total.releases, seconds);
    // Guards against a run that passes because nothing was ever judged. A very small number of
    // calls can therefore fail here.
    EXPECT_GT(total.checkedStretches, 0);
}

}  // namespace
