#pragma once

#include <string>

extern "C" {
#include <libavcodec/codec_par.h>
#include <libavutil/frame.h>
#include <libavutil/pixfmt.h>
}

namespace mw {

// Whether pictures of this transfer are of high dynamic range (PQ or HLG).
bool IsHdrTransfer(AVColorTransferCharacteristic transfer);

// Whether a stream's pictures, or this one of them, are of high dynamic range.
bool IsHdrPicture(const AVFrame& frame, const AVCodecParameters& stream);

// The filters that bring an HDR picture like this frame of the stream to standard range
// BT.709: to linear light, a tone curve that keeps highlights apart, then BT.709 primaries,
// transfer and matrix in limited range. What the frame leaves unsaid the stream says, and
// what neither says is taken as BT.2020, as HDR is.
std::string ToneMapFilters(const AVFrame& frame, const AVCodecParameters& stream);

}  // namespace mw
