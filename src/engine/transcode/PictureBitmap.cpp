/*
 * Converts a decoded frame into a packed BGR24 bitmap of the same size, and writes that bitmap
 * back into a frame in the frame's own pixel format, keeping one bicubic scaler per direction.
 */
#include "engine/transcode/PictureBitmap.h"

namespace mw {

namespace {

bool Ready(AVPtr<SwsContext>& scaler, int width, int height, AVPixelFormat from, AVPixelFormat to) {
    // The cached-context call reuses the old scaler when sizes and formats match and replaces it
    // otherwise; a null result leaves the pointer empty and makes this false.
    scaler.reset(sws_getCachedContext(scaler.release(), width, height, from, width, height, to,
                                      SWS_BICUBIC, nullptr, nullptr, nullptr));
    return static_cast<bool>(scaler);
}

}  // namespace

bool PictureBitmap::Take(const AVFrame* frame) {
    m_bitmap.Resize(frame->width, frame->height);
    if (!Ready(m_toRgb, frame->width, frame->height, static_cast<AVPixelFormat>(frame->format),
               AV_PIX_FMT_BGR24)) {
        return false;
    }
    ScaleIntoBitmap(m_toRgb.get(), frame->data, frame->linesize, frame->height, m_bitmap);
    return true;
}

bool PictureBitmap::PutBack(AVFrame* frame) {
    if (!Ready(m_fromRgb, frame->width, frame->height, AV_PIX_FMT_BGR24,
               static_cast<AVPixelFormat>(frame->format))) {
        return false;
    }
    // The bitmap is one packed plane, and PutBack expects it to hold the frame's size, as Take
    // left it.
    const std::uint8_t* planes[4] = {m_bitmap.Pixels.data(), nullptr, nullptr, nullptr};
    const int strides[4] = {m_bitmap.Stride(), 0, 0, 0};
    sws_scale(m_fromRgb.get(), planes, strides, 0, frame->height, frame->data, frame->linesize);
    return true;
}

}  // namespace mw
