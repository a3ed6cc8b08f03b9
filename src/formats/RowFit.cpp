/*
 * Adapts an encoded output record to a row's PictureFit and switches streams to "copy" where the
 * input already meets the row. FitToRow caps the channels, shrinks the frame through
 * FitPictureToRow and divides the frame rate down. CopyWhatFits then inspects the libavformat
 * context the probe has open. It compares each stream with the encoder the record names and with
 * the row's sampling, profile, level, frame and rate limits. Where a stream is copied, the
 * encoding-only fields are reset to a freshly initialised record's values, which is why it must
 * run after FitToRow. CopiesAsItIs reports whether both picture and sound ended up copied.
 */
#include "RowFit.h"

#include <algorithm>
#include <cmath>

extern "C" {
#include <libavcodec/avcodec.h>
#include <libavformat/avformat.h>
#include <libavutil/pixdesc.h>
}

namespace mw {

namespace {

constexpr const char* kCopy = "copy";

// Rounds down to an even number but never below 2: 1081.4 gives 1080 and 1.2 gives 2.
int Even(double value) {
    return std::max(2, static_cast<int>(2 * std::floor(value / 2)));
}

// The largest width and height of the row for a picture of this shape.
std::pair<double, double> Frame(const PictureFit& fit, double width, double height) {
    // A landscape or square picture gets LongSide as its width; a portrait one is turned. For a
    // 1920 by 1080 row, a 1080x1920 picture gets a frame 1080 wide and 1920 tall.
    return width >= height ? std::pair<double, double>(fit.LongSide, fit.ShortSide)
                           : std::pair<double, double>(fit.ShortSide, fit.LongSide);
}

AVCodecID EncoderCodec(const std::string& encoder) {
    const AVCodec* codec = avcodec_find_encoder_by_name(encoder.c_str());
    // An encoder name libavcodec does not know yields AV_CODEC_ID_NONE, so no stream with a known
    // codec matches it.
    return codec ? codec->id : AV_CODEC_ID_NONE;
}

bool SamplingFits(const AVCodecParameters& picture, bool tenBit) {
    const auto format = static_cast<AVPixelFormat>(picture.format);
    // Only 8-bit 4:2:0, in either limited or full range, passes; 10-bit little-endian 4:2:0 passes
    // only when the row writes 10 bits.
    return format == AV_PIX_FMT_YUV420P || format == AV_PIX_FMT_YUVJ420P ||
           (tenBit && format == AV_PIX_FMT_YUV420P10LE);
}

// Profiles and levels the row's players decode: H.264 up to High, H.265 Main (Main 10 where
// the row writes 10 bits), at the level of the row's frame; AV1 Main, VP9 profile 0 or 2.
bool ProfileFits(const AVCodecParameters& picture, const PictureFit& fit) {
    // Frames whose long side is above 1920 accept a higher level limit. A level of 0 or below
    // means unknown and is rejected.
    const bool large = fit.LongSide > 1920;
    switch (picture.codec_id) {
        case AV_CODEC_ID_H264: {
            // The constrained flag is masked off, so Constrained Baseline counts as Baseline.
            const int profile = picture.profile & ~FF_PROFILE_H264_CONSTRAINED;
            return (profile == FF_PROFILE_H264_BASELINE || profile == FF_PROFILE_H264_MAIN ||
                    profile == FF_PROFILE_H264_HIGH) &&
                   picture.level > 0 && picture.level <= (large ? 52 : 42);
        }
        case AV_CODEC_ID_HEVC:
            return (picture.profile == FF_PROFILE_HEVC_MAIN ||
                    (fit.TenBit && picture.profile == FF_PROFILE_HEVC_MAIN_10)) &&
                   picture.level > 0 && picture.level <= (large ? 156 : 123);
        // AV1 and VP9 are checked by profile only, with no level limit.
        case AV_CODEC_ID_AV1:
            return picture.profile == FF_PROFILE_AV1_MAIN;
        case AV_CODEC_ID_VP9:
            return picture.profile == FF_PROFILE_VP9_0 ||
                   (fit.TenBit && picture.profile == FF_PROFILE_VP9_2);
        default:
            return false;
    }
}

bool PictureMeets(const AVStream& stream, const TVideoStreamInfo& shown, AVCodecID codec,
                  const PictureFit& fit) {
    const AVCodecParameters& picture = *stream.codecpar;
    if (picture.codec_id != codec || !SamplingFits(picture, fit.TenBit) ||
        !ProfileFits(picture, fit) || shown.Width <= 0 || shown.Height <= 0) {
        return false;
    }
    const auto [width, height] = Frame(fit, shown.Width, shown.Height);
    // The average rate is preferred, and the real base rate is used when the average is unset. An
    // unknown rate rejects the picture.
    const AVRational rate =
        stream.avg_frame_rate.num > 0 ? stream.avg_frame_rate : stream.r_frame_rate;
    // The 0.01 allowance lets a 30 fps row accept 30.005; with a FrameRate of 0 no picture passes.
    return shown.Width <= width && shown.Height <= height && rate.num > 0 && rate.den > 0 &&
           av_q2d(rate) <= fit.FrameRate + 0.01;
}

bool SoundMeets(const AVStream& stream, AVCodecID codec, const PictureFit& fit) {
    const AVCodecParameters& sound = *stream.codecpar;
    // A stream with an unknown channel count is never copied, and with a Channels of 0 no sound
    // passes.
    return sound.codec_id == codec && sound.ch_layout.nb_channels > 0 &&
           sound.ch_layout.nb_channels <= fit.Channels;
}

}  // namespace

void FitPictureToRow(TOutputOptions& options, const PictureFit& fit, int storedWidth,
                     int storedHeight, float aspect) {
    if (!fit.Fits() || storedWidth <= 0 || storedHeight <= 0) {
        return;
    }
    // The picture as shown: a stored shape with other than square pixels is widened or
    // narrowed to square ones.
    double width = storedWidth;
    double height = storedHeight;
    // Pixels count as non-square only when the aspect differs from the stored shape by more than
    // 1%. For example, 720x576 at 16:9 (1.778 against 1.25) is widened to 1024 by 576.
    if (aspect > 0 && std::fabs(aspect - width / height) > 0.01 * width / height) {
        width = height * aspect;
    }
    const auto [frameWidth, frameHeight] = Frame(fit, width, height);
    // The scale is capped at 1, so the picture is never enlarged: 3840x2160 in a 1920 by 1080
    // frame gives 0.5 and 1920x1080.
    const double scale = std::min({1.0, frameWidth / width, frameHeight / height});
    const int outWidth = Even(width * scale);
    const int outHeight = Even(height * scale);
    // When the size is unchanged, the preset's FrameSize stays as it was. Otherwise the aspect is
    // set to the output size itself, which means square pixels.
    if (outWidth != storedWidth || outHeight != storedHeight) {
        options.FrameSize = std::to_string(outWidth) + "*" + std::to_string(outHeight);
        options.AspectRatio = std::to_string(outWidth) + ":" + std::to_string(outHeight);
    }
}

void FitToRow(TOutputOptions& options, const PictureFit& fit, TCustomAVProbe& probe) {
    if (fit.Channels > 0) {
        TAudioStreamInfo sound;
        const bool known = probe.AudioStreamIndex() >= 0 &&
                           probe.GetAudioStreamInfo(probe.AudioStreamIndex(), sound) &&
                           sound.Channels > 0;
        // The channels are capped even when the row has no frame. An input of 6 channels with a
        // row's 2 gives 2, and an unknown count gives the row's own value.
        options.AudioChannels = known ? std::min(sound.Channels, fit.Channels) : fit.Channels;
    }
    TVideoStreamInfo shown;
    if (!fit.Fits() || probe.VideoStreamIndex() < 0 || !probe.GetVideoStreamInfo(shown)) {
        return;
    }
    FitPictureToRow(options, fit, shown.Width, shown.Height, shown.DisplayAspectRatio);
    if (shown.FrameRateNum > 0 && shown.FrameRateDen > 0 && fit.FrameRate > 0) {
        const double rate = static_cast<double>(shown.FrameRateNum) / shown.FrameRateDen;
        if (rate > fit.FrameRate + 0.01) {
            // Every second, third, ... picture: 59.94 becomes 29.97, 50 becomes 25.
            const int divisor = static_cast<int>(std::ceil(rate / fit.FrameRate - 1e-6));
            options.FrameRate =
                std::to_string(shown.FrameRateNum) + "/" +
                std::to_string(static_cast<long long>(shown.FrameRateDen) * divisor);
        }
    }
}

void CopyWhatFits(TOutputOptions& options, const PictureFit& fit, TCustomAVProbe& probe) {
    AVFormatContext* context = probe.Context();
    if (!fit.Fits() || !context || probe.VideoStreamIndex() < 0) {
        return;
    }
    TOutputOptions encoded;
    // This default record supplies the values that undo the encoding-only settings when a stream
    // is copied.
    InitOutputOptions(encoded);
    // Matroska and WebM keep no display matrix: a picture that must be turned is encoded
    // upright for them instead of copied lying down.
    const bool keepsMatrix = options.FileExt == ".mp4" || options.FileExt == ".mov";
    TVideoStreamInfo shown;
    if (probe.GetVideoStreamInfo(shown) && (shown.Rotation == 0 || keepsMatrix) &&
        PictureMeets(*context->streams[probe.VideoStreamIndex()], shown,
                     EncoderCodec(options.VideoCodec), fit)) {
        // All the preset's extension option lines are dropped along with the size, rate, aspect
        // and rate limits, since these only apply to encoding.
        options.VideoCodec = kCopy;
        options.ExtOptions = encoded.ExtOptions;
        options.MaxRate = encoded.MaxRate;
        options.BufferSize = encoded.BufferSize;
        options.FrameSize = encoded.FrameSize;
        options.FrameRate = encoded.FrameRate;
        options.AspectRatio = encoded.AspectRatio;
    }
    const AVCodecID soundCodec = EncoderCodec(options.AudioCodec);
    // Without sound there is none to encode: the picture alone decides.
    bool soundFits = true;
    // Every audio stream of the input is checked, not just the chosen one; a single one that fails
    // keeps the sound encoded.
    for (unsigned i = 0; i < context->nb_streams; ++i) {
        const AVStream& stream = *context->streams[i];
        if (stream.codecpar->codec_type == AVMEDIA_TYPE_AUDIO) {
            soundFits = soundFits && SoundMeets(stream, soundCodec, fit);
        }
    }
    if (soundFits) {
        options.AudioCodec = kCopy;
        options.AudioBitRate = encoded.AudioBitRate;
        options.AudioChannels = encoded.AudioChannels;
        options.AudioSampleRate = encoded.AudioSampleRate;
    }
}

bool CopiesAsItIs(const TOutputOptions& options) {
    // A record with audio disabled counts as copying its sound.
    return options.VideoCodec == kCopy && (options.AudioCodec == kCopy || options.DisableAudio);
}

}  // namespace mw
