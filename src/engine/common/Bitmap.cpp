/*
 * Works on 24-bit BGR rasters whose rows are padded to 4 bytes: it turns them by quarter turns,
 * scales them with libswscale and writes them as PNG through libavcodec. Rotated and ScaleToFit
 * each build a new Bitmap with Resize and then fill it through Row, which steps by Stride, so
 * Resize must run before any pixel is written. ScaleToFit hands its scaler to ScaleIntoBitmap.
 * SaveBitmapAsPng encodes one frame, writes the packet to a part file beside the target and then
 * claims the final name.
 */
#include "engine/common/Bitmap.h"

#include <algorithm>
#include <cerrno>
#include <cstdio>
#include <cstring>
#include <memory>

#include <unistd.h>

#include "engine/EngineError.h"
#include "engine/codecs/Codecs.h"
#include "engine/common/AVError.h"
#include "engine/common/AVPtr.h"
#include "engine/files/OutputPlacement.h"

extern "C" {
#include <libavutil/error.h>
#include <libavutil/imgutils.h>
}

namespace mw {

namespace {

// Lets a unique_ptr own a FILE, so the file is closed on every early return.
struct FileCloser {
    void operator()(std::FILE* file) const { std::fclose(file); }
};

}  // namespace

void Bitmap::Resize(int width, int height) {
    Width = std::max(width, 0);
    Height = std::max(height, 0);
    // Each row takes Stride bytes, so a picture 5 pixels wide gets 16 bytes a row (15 rounded up
    // to a multiple of 4). A negative size clamps to 0 and leaves Pixels empty.
    Pixels.assign(static_cast<std::size_t>(Stride()) * static_cast<std::size_t>(Height), 0);
}

void ScaleIntoBitmap(SwsContext* scaler, const std::uint8_t* const sourcePlanes[],
                     const int sourceStrides[], int sourceHeight, Bitmap& target) {
    // Blocks of up to 64 pixels of 4 bytes each may reach past the last row.
    constexpr std::size_t kSlack = 64 * 4;
    // The target must already be sized by Resize, since the buffer size and the stride both come
    // from it; the slack is never copied back.
    std::vector<std::uint8_t> padded(target.Pixels.size() + kSlack);
    std::uint8_t* planes[4] = {padded.data(), nullptr, nullptr, nullptr};
    const int strides[4] = {target.Stride(), 0, 0, 0};
    // Packed BGR24 uses only the first plane and stride; the zeros mark the others unused.
    sws_scale(scaler, sourcePlanes, sourceStrides, 0, sourceHeight, planes, strides);
    std::memcpy(target.Pixels.data(), padded.data(), target.Pixels.size());
}

Bitmap Rotated(const Bitmap& source, int degrees) {
    // Any other angle, 0 and -90 included, returns an unchanged copy.
    if (degrees != 90 && degrees != 180 && degrees != 270) {
        return source;
    }
    // Quarter turns swap width and height, so a 4x2 picture turned by 90 becomes 2x4.
    const bool swap = degrees != 180;
    Bitmap turned;
    turned.Resize(swap ? source.Height : source.Width, swap ? source.Width : source.Height);
    for (int y = 0; y < source.Height; ++y) {
        const std::uint8_t* from = source.Row(y);
        for (int x = 0; x < source.Width; ++x) {
            // Where the pixel (x, y) lands once the picture is turned clockwise.
            const int toX = degrees == 90    ? source.Height - 1 - y
                            : degrees == 180 ? source.Width - 1 - x
                                             : y;
            const int toY = degrees == 90    ? x
                            : degrees == 180 ? source.Height - 1 - y
                                             : source.Width - 1 - x;
            // Only the 3 pixel bytes move, never the row padding, which Resize has already zeroed.
            // For 90 degrees in a 4x2 picture, pixel (3, 0) lands at (1, 3).
            std::memcpy(turned.Row(toY) + 3 * toX, from + 3 * x, 3);
        }
    }
    return turned;
}

Bitmap ScaleToFit(const Bitmap& source, int maxWidth, int maxHeight) {
    if (source.Empty() || maxWidth <= 0 || maxHeight <= 0) {
        return Bitmap{};
    }
    // Scale by the tighter of the two bounds, in 64 bits so that huge sizes cannot overflow.
    long long width = maxWidth;
    // For 1920x1080 fitted into 640x640 this gives 640x360. For 1080x1920 the height 1137 exceeds
    // 640, so the result becomes 360x640.
    long long height = static_cast<long long>(source.Height) * maxWidth / source.Width;
    if (height > maxHeight) {
        height = maxHeight;
        width = static_cast<long long>(source.Width) * maxHeight / source.Height;
    }
    Bitmap target;
    // The floor of 1 keeps a very thin picture from becoming empty: 1000x1 fitted into 10x10
    // computes a height of 0.
    target.Resize(static_cast<int>(std::max(width, 1LL)), static_cast<int>(std::max(height, 1LL)));
    // SWS_AREA averages source pixels, which suits shrinking; with the same format on both sides
    // only the size changes.
    AVPtr<SwsContext> scaler(sws_getContext(source.Width, source.Height, AV_PIX_FMT_BGR24,
                                            target.Width, target.Height, AV_PIX_FMT_BGR24, SWS_AREA,
                                            nullptr, nullptr, nullptr));
    if (!scaler) {
        return Bitmap{};
    }
    const std::uint8_t* sourcePlanes[4] = {source.Pixels.data(), nullptr, nullptr, nullptr};
    const int sourceStrides[4] = {source.Stride(), 0, 0, 0};
    ScaleIntoBitmap(scaler.get(), sourcePlanes, sourceStrides, source.Height, target);
    return target;
}

std::string SaveBitmapAsPng(const Bitmap& bitmap, const std::string& path, std::string& error) {
    if (bitmap.Empty()) {
        error = "no picture";
        return std::string();
    }
    const AVCodec* codec = avcodec_find_encoder(AV_CODEC_ID_PNG);
    CodecContextPtr context = codec ? AllocateCodec(codec) : nullptr;
    AVPtr<AVFrame> frame = MakeFrame();
    AVPtr<AVPacket> packet = MakePacket();
    if (!context || !frame || !packet) {
        error = "the PNG encoder is not available";
        return std::string();
    }
    context->width = bitmap.Width;
    context->height = bitmap.Height;
    // libavcodec will not open a video encoder without a time base; for one still picture its
    // value does not matter.
    context->time_base = AVRational{1, 25};
    // PNG stores RGB; the BGR rows are swapped while filling the encoder's frame.
    context->pix_fmt = AV_PIX_FMT_RGB24;
    frame->format = AV_PIX_FMT_RGB24;
    frame->width = bitmap.Width;
    frame->height = bitmap.Height;
    int result = OpenCodec(context.get(), codec);
    if (result >= 0) {
        result = av_frame_get_buffer(frame.get(), 0);
    }
    if (result < 0) {
        error = AVErrorText(result);
        return std::string();
    }
    for (int y = 0; y < bitmap.Height; ++y) {
        const std::uint8_t* in = bitmap.Row(y);
        // The frame's linesize may differ from the bitmap's stride, so each side steps by its own.
        std::uint8_t* out = frame->data[0] + static_cast<std::ptrdiff_t>(y) * frame->linesize[0];
        for (int x = 0; x < bitmap.Width; ++x) {
            // Swaps the first and third byte of each pixel, turning BGR into RGB.
            out[3 * x] = in[3 * x + 2];
            out[3 * x + 1] = in[3 * x + 1];
            out[3 * x + 2] = in[3 * x];
        }
    }
    // One frame is sent and one packet received, because the PNG encoder gives the whole picture
    // as a single packet.
    result = avcodec_send_frame(context.get(), frame.get());
    if (result >= 0) {
        result = avcodec_receive_packet(context.get(), packet.get());
    }
    if (result < 0) {
        error = AVErrorText(result);
        return std::string();
    }
    try {
        PartFile temporary = CreateTemporaryBeside(path);
        std::unique_ptr<std::FILE, FileCloser> file(std::fopen(temporary.Path().c_str(), "wb"));
        const std::size_t size = static_cast<std::size_t>(packet->size);
        // release hands the FILE to fclose so it is not closed twice, and fclose's result catches
        // write errors that only show when buffered data is flushed. If fwrite fails, the
        // unique_ptr closes the file; errno holds the reason from whichever call failed.
        const bool written = file && std::fwrite(packet->data, 1, size, file.get()) == size &&
                             std::fclose(file.release()) == 0;
        if (!written) {
            error = std::strerror(errno);
            return std::string();
        }
        // Only a temporary that was fully written is claimed, and the returned name may carry a
        // "(N)" suffix.
        return ClaimFinalName(temporary, path);
    } catch (const EngineError& failure) {
        error = failure.what();
        return std::string();
    }
}

}  // namespace mw
