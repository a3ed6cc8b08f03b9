// A media file as the input list loads it: the probe of its streams and the thumbnail
// decoded from its video.
#include <string>

#include "FuzzEngine.h"
#include "FuzzFiles.h"
#include "convert/Thumbnail.h"
#include "engine/EngineError.h"
#include "engine/probe/AVProbe.h"

extern "C" int LLVMFuzzerInitialize(int*, char***) {
    mw::fuzz::ReadyEngine();
    return 0;
}

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
    using namespace mw;
    const std::string path = fuzz::ScratchFile("input");
    fuzz::WriteFile(path, fuzz::Bytes(data, size));
    TAVProbe probe;
    if (!probe.LoadFile(path)) {
        return 0;
    }
    TFileStreamInfo format;
    probe.GetFileStreamInfo(format);
    if (probe.VideoStreamIndex() >= 0) {
        TVideoStreamInfo video;
        probe.GetVideoStreamInfo(probe.VideoStreamIndex(), video);
    }
    if (probe.AudioStreamIndex() >= 0) {
        TAudioStreamInfo audio;
        probe.GetAudioStreamInfo(probe.AudioStreamIndex(), audio);
    }
    Bitmap thumbnail;
    TakeThumbnail(probe, thumbnail);
    // The next pictures, as a preview steps on from the thumbnail.
    for (int picture = 0; picture < 3 && probe.DecodeNextFrame(); ++picture) {
        probe.CopyToBitmap(thumbnail);
    }
    return 0;
}
