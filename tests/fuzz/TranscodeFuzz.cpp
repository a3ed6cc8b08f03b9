// A short conversion of a media file: every stream it has is decoded, filtered, encoded
// small and written into a scratch file. The work is bounded (a second of output, a few
// pictures, a few thousand packets), so that a long input is no false alarm.
#include <string>

#include "FuzzEngine.h"
#include "FuzzFiles.h"
#include "engine/EngineError.h"
#include "engine/options/RecordApplication.h"
#include "engine/task/CustomFFmpeg.h"

namespace {

constexpr int kMaxPackets = 2000;

mw::TOutputOptions SmallOutput(const std::string& fileName) {
    mw::TOutputOptions output;
    output.FileName = fileName;
    output.VideoCodec = "mpeg4";
    output.FrameSize = "64x48";
    output.FrameRate = "10";
    output.AudioCodec = "pcm_s16le";
    output.AudioSampleRate = 8000;
    output.AudioChannels = 1;
    output.RecordingTime = 1000000;
    output.ExtOptions = "vframes=10\r\nfs=200000";
    return output;
}

}  // namespace

extern "C" int LLVMFuzzerInitialize(int*, char***) {
    mw::fuzz::ReadyEngine();
    return 0;
}

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
    using namespace mw;
    const std::string input = fuzz::ScratchFile("input");
    fuzz::WriteFile(input, fuzz::Bytes(data, size));
    const TOutputOptions output = SmallOutput(fuzz::ScratchFile("output.mkv"));
    TCustomFFmpeg task;
    task.Reset();
    task.SetStageThreads(false);
    // A report after every packet, so that the count below sees each one.
    task.SetProgressInterval(0);
    int packets = 0;
    task.SetOnProgress([&](const TProgressInfo&) {
        if (++packets == kMaxPackets) {
            task.RequestStop();
        }
    });
    try {
        ApplyInputRecord(task, TInputOptions());
        if (task.OpenInput(input)) {
            ApplyOutputRecord(task, output);
            if (task.CreateOutput(output.FileName, false) >= 0) {
                ApplyNewStreamRecord(task, output);
                task.Run();
            }
        }
    } catch (const EngineError&) {
        // A refusal of the input is an answer, not a fault.
    }
    task.Cleanup();
    fuzz::ClearScratch();
    return 0;
}
