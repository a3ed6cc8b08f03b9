/*
 * Decides whether a picture uses the PQ or HLG transfer, and builds a zscale and tonemap filter
 * chain that brings such a picture to standard-range BT.709 YUV 4:2:0.
 */
#include "engine/common/ToneMapping.h"

extern "C" {
#include <libavutil/pixdesc.h>
}

namespace mw {

bool IsHdrTransfer(AVColorTransferCharacteristic transfer) {
    return transfer == AVCOL_TRC_SMPTE2084 || transfer == AVCOL_TRC_ARIB_STD_B67;
}

bool IsHdrPicture(const AVFrame& frame, const AVCodecParameters& stream) {
    return IsHdrTransfer(frame.color_trc) || IsHdrTransfer(stream.color_trc);
}

std::string ToneMapFilters(const AVFrame& frame, const AVCodecParameters& stream) {
    // The frame's transfer is used only when it is itself HDR. Otherwise the stream's transfer is
    // used, even when the frame names an SDR one.
    const AVColorTransferCharacteristic transferValue =
        IsHdrTransfer(frame.color_trc) ? frame.color_trc : stream.color_trc;
    const AVColorPrimaries primariesValue = frame.color_primaries != AVCOL_PRI_UNSPECIFIED
                                                ? frame.color_primaries
                                                : stream.color_primaries;
    const AVColorSpace space =
        frame.colorspace != AVCOL_SPC_UNSPECIFIED ? frame.colorspace : stream.color_space;
    const AVColorRange rangeValue =
        frame.color_range != AVCOL_RANGE_UNSPECIFIED ? frame.color_range : stream.color_range;
    const char* transfer = av_color_transfer_name(transferValue);
    const char* primaries = primariesValue != AVCOL_PRI_UNSPECIFIED
                                ? av_color_primaries_name(primariesValue)
                                : "bt2020";
    // The scaler names the BT.2020 matrices after their constant or non-constant luminance.
    const char* matrix = space == AVCOL_SPC_BT2020_CL ? "bt2020c" : "bt2020nc";
    // Anything not marked as full range, unspecified included, is read as limited.
    const char* range = rangeValue == AVCOL_RANGE_JPEG ? "full" : "limited";
    // The chain goes to linear light with a nominal peak of 100 and to planar float RGB for
    // tonemap. It then converts the primaries, applies the hable curve, and encodes BT.709 limited
    // range as yuv420p.
    return std::string("zscale=tin=") + transfer + ":pin=" + primaries + ":min=" + matrix +
           ":rin=" + range +
           ":t=linear:npl=100,format=gbrpf32le,zscale=p=bt709,tonemap=tonemap=hable:desat=0,"
           "zscale=t=bt709:m=bt709:r=limited,format=yuv420p";
}

}  // namespace mw
