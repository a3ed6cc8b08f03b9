/*
 * Checks a downloaded file and merges separately downloaded picture and sound. SavedMediaProblem
 * runs cheap tests first: the size can be read and is nonzero, and the file does not start like
 * markup. It then opens the file with libavformat, reads every packet to the end and compares
 * where the last packet ends with the declared duration. MergeStreams gives a TCustomFFmpeg task
 * two inputs and one stream-copy output, and watches stop from the progress callback. It calls
 * Cleanup before it reports either success or a reason.
 */
#include "SavedMedia.h"

extern "C" {
#include <libavformat/avformat.h>
}

#include <algorithm>
#include <filesystem>
#include <fstream>
#include <stdexcept>
#include <system_error>

#include "engine/EngineError.h"
#include "engine/common/AVPtr.h"
#include "engine/options/OptionRecords.h"
#include "engine/options/RecordApplication.h"
#include "engine/task/CustomFFmpeg.h"

namespace mw {

namespace {

// How far the last packet may end before the duration the file declares.
constexpr double kEndSlackSeconds = 0.5;

// Reads at most the first 512 bytes; for a shorter file, gcount gives the real length.
bool LooksLikeAPage(const std::string& path) {
    std::ifstream in(path, std::ios::binary);
    char head[512] = {};
    in.read(head, sizeof head);
    const std::string_view start(head, static_cast<std::size_t>(in.gcount()));
    // Leading blanks and the other listed bytes are skipped before testing for '<'. A file made
    // only of such bytes is not counted as a page.
    const std::size_t first = start.find_first_not_of(" \t\r\n\xEF\xBB\xBF");
    return first != std::string_view::npos && start[first] == '<';
}

}  // namespace

std::string SavedMediaProblem(const std::string& path) {
    std::error_code error;
    const std::uintmax_t size = std::filesystem::file_size(path, error);
    if (error) {
        return "the saved file cannot be read: " + error.message();
    }
    if (size == 0) {
        return "nothing was received (0 bytes)";
    }
    if (LooksLikeAPage(path)) {
        return "the site sent a web page, not media";
    }
    AVFormatContext* raw = nullptr;
    if (avformat_open_input(&raw, path.c_str(), nullptr, nullptr) < 0) {
        return "the saved file is no media";
    }
    const InputContextPtr context(raw);
    if (avformat_find_stream_info(context.get(), nullptr) < 0 || context->nb_streams == 0) {
        return "the saved file is no media";
    }
    const AVPtr<AVPacket> packet = MakePacket();
    double end = 0;
    int packets = 0;
    int result = 0;
    while ((result = av_read_frame(context.get(), packet.get())) >= 0) {
        const AVStream* stream = context->streams[packet->stream_index];
        // Uses the decode timestamp when there is no presentation time; a packet with neither does
        // not move end.
        const std::int64_t at = packet->pts != AV_NOPTS_VALUE ? packet->pts : packet->dts;
        // A packet whose byte position plus size passes the file's size points at data that never
        // arrived. A position of -1, meaning unknown, skips this test.
        const bool corrupt =
            (packet->flags & AV_PKT_FLAG_CORRUPT) != 0 ||
            (packet->pos >= 0 &&
             static_cast<std::uintmax_t>(packet->pos) + static_cast<std::uintmax_t>(packet->size) >
                 size);
        if (at != AV_NOPTS_VALUE) {
            // The end is in seconds: pts 90000, duration 3000 and time base 1/90000 give about
            // 1.033 s.
            end = std::max(end,
                           static_cast<double>(at + packet->duration) * av_q2d(stream->time_base));
        }
        ++packets;
        // The packet is unreferenced before the corrupt check, so its buffer is released on every
        // pass, including the one that returns.
        av_packet_unref(packet.get());
        if (corrupt) {
            return "the transfer was cut short";
        }
    }
    // Any read error other than end of file, or a file with no packets at all, counts as cut
    // short.
    if (result != AVERROR_EOF || packets == 0) {
        return "the transfer was cut short";
    }
    if (context->duration != AV_NOPTS_VALUE && context->duration > 0) {
        double start = 0;
        if (context->start_time != AV_NOPTS_VALUE) {
            start = static_cast<double>(context->start_time) / AV_TIME_BASE;
        }
        const double declared = start + static_cast<double>(context->duration) / AV_TIME_BASE;
        // The allowed shortfall is the larger of 0.5 s and 2% of the declared end. For 60 s the
        // limit is 1.2 s, so an end below 58.8 s fails; for 10 s the limit is 0.5 s.
        if (end < declared - std::max(kEndSlackSeconds, declared * 0.02)) {
            return "the transfer was cut short";
        }
    }
    return {};
}

std::string MergeStreams(const std::string& picture, const std::string& sound,
                         const std::string& finalPath, const std::string& muxer,
                         const std::atomic<bool>& stop) {
    TCustomFFmpeg task;
    task.Reset();
    // Stop is checked only when the task reports progress, so a stop request takes effect at the
    // next report.
    task.SetOnProgress([&task, &stop](const TProgressInfo&) {
        if (stop) {
            task.RequestStop();
        }
    });
    TOutputOptions output;
    output.FileName = finalPath;
    output.FileFormat = muxer;
    output.VideoCodec = "copy";
    output.AudioCodec = "copy";
    std::string problem;
    try {
        // The picture is opened first and the sound second, each with default input options,
        // before the output exists.
        for (const std::string& input : {picture, sound}) {
            ApplyInputRecord(task, TInputOptions());
            if (!task.OpenInput(input)) {
                throw std::runtime_error(task.ErrorText());
            }
        }
        ApplyOutputRecord(task, output);
        if (task.CreateOutput(output.FileName, false) < 0) {
            throw std::runtime_error(task.ErrorText());
        }
        ApplyNewStreamRecord(task, output);
        task.Run();
    } catch (const std::exception& error) {
        problem = error.what();
    }
    // This is taken before Cleanup. A stop raised during the run counts as unfinished even when
    // the task did finish.
    const bool finished = task.Finished() && !stop;
    task.Cleanup();
    // An error's reason takes precedence over the stopped message.
    if (!problem.empty()) {
        throw std::runtime_error("the streams could not be merged: " + problem);
    }
    if (!finished || task.WrittenFiles().empty()) {
        throw std::runtime_error("the merge was stopped");
    }
    return task.WrittenFiles().front();
}

}  // namespace mw
