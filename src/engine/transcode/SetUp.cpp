/*
 * Sets up a transcode run before its loop starts: flat tables of input and output streams, the
 * input stream that feeds each output, encoders or stream copies, decoders and the output headers.
 * Prepare fixes the order of these steps. Mapping marks inputs as used before unused ones are
 * discarded. Encoders are set up before decoders because the decoder thread count reads the
 * encoders' sizes. The clock that Now reads starts only when all of this is done. Failures throw
 * EngineError, except where Raise lets the run go on.
 */
#include "TranscodeRun.h"

#include <algorithm>
#include <chrono>
#include <mutex>
#include <thread>

extern "C" {
#include <libavutil/time.h>
}

#include "TypeNames.h"
#include "core/UtilFuncs.h"
#include "engine/EngineError.h"
#include "engine/FFmpegLoader.h"

namespace mw {

TranscodeRun::TranscodeRun(TCustomFFmpeg& task)
    : m_task(task), m_settings(task.m_settings), m_joined(task.m_joined), m_packet(MakePacket()) {}

TranscodeRun::~TranscodeRun() {
    StopStages();
}

std::int64_t TranscodeRun::Now() const {
    // Microseconds since m_start, which Prepare sets as its last step.
    return std::chrono::duration_cast<std::chrono::microseconds>(std::chrono::steady_clock::now() -
                                                                 m_start)
        .count();
}

bool TranscodeRun::Raise(const std::string& text) {
    // With ExitOnError the error ends the run; otherwise it is logged and false tells the caller
    // to go on.
    if (m_settings.ExitOnError) {
        throw EngineError(text);
    }
    m_task.Log(llError, text);
    return false;
}

void TranscodeRun::Prepare() {
    BuildStreamTables();
    MapStreams();
    SetUpBurnIn();
    // Streams no output uses are not even read: the demuxer skips their data.
    for (InputStream& input : m_inputStreams) {
        if (!input.Used) {
            input.Stream->discard = AVDISCARD_ALL;
        }
    }
    // Each output is either copied or encoded, and both kinds get their bitstream filters.
    for (std::unique_ptr<OutputStream>& output : m_outputStreams) {
        if (output->Copy) {
            SetUpCopy(*output);
        } else {
            SetUpEncoder(*output);
        }
        OpenBitstreamFilters(*output);
    }
    // Decoders come after the encoders, whose sizes DecoderThreads reads.
    OpenDecoders();
    WriteHeaders();
    LogMapping();
    // Rates and elapsed times in reports count from here, leaving the set-up time out.
    m_start = std::chrono::steady_clock::now();
}

void TranscodeRun::BuildStreamTables() {
    const std::int64_t wallClock = av_gettime_relative();
    for (int f = 0; f < m_task.InputCount(); ++f) {
        // This records each file's base in the flat list: files with 3 and 2 streams get bases 0
        // and 3, so stream #1.1 is entry 4.
        m_fileStreamBase.push_back(static_cast<int>(m_inputStreams.size()));
        AVFormatContext* context = m_task.InputContext(f);
        for (unsigned i = 0; i < context->nb_streams; ++i) {
            InputStream input;
            input.File = f;
            input.Stream = context->streams[i];
            // With rate emulation, every stream starts from the same wall-clock reading taken
            // above.
            input.RealTimeStart = m_settings.RateEmulation ? wallClock : 0;
            m_inputStreams.push_back(std::move(input));
        }
    }
    m_fileStates.resize(static_cast<std::size_t>(m_task.InputCount()));
    for (std::size_t f = 0; f < m_fileStates.size(); ++f) {
        // There is one state per input file, with its offset copied from the task's input
        // settings.
        m_fileStates[f].TsOffset = m_task.m_inputs[f].TsOffset;
        m_fileStates[f].StreamCount =
            static_cast<int>(m_task.InputContext(static_cast<int>(f))->nb_streams);
    }

    for (std::size_t f = 0; f < m_task.m_outputs.size(); ++f) {
        TCustomFFmpeg::OutputFile& file = *m_task.m_outputs[f];
        // The output is still named in the log before the error is thrown.
        if (file.Streams.empty()) {
            m_task.Log(llVerbose, "Output #" + std::to_string(f) + ", " +
                                      file.Context->oformat->name + ", to '" + file.FileName + "'");
            throw EngineError("Output file #" + std::to_string(f) + " does not contain any stream");
        }
        m_muxers.push_back(file.Context.get());
        for (TCustomFFmpeg::OutputStreamPlan& plan : file.Streams) {
            auto output = std::make_unique<OutputStream>();
            output->Plan = &plan;
            output->OutputFile = static_cast<int>(f);
            output->Muxer = file.Context.get();
            output->Stream = plan.Stream;
            output->Copy = plan.Copy;
            // Index is the stream's place in the flat output list, across all output files.
            output->Index = m_outputStreams.size();
            m_outputStreams.push_back(std::move(output));
        }
    }
}

void TranscodeRun::MapStreams() {
    // Explicit maps replace the automatic choice altogether.
    if (!m_settings.StreamMaps.empty()) {
        ApplyStreamMaps();
        return;
    }
    // When joined, each input file is a group of its own, and ChooseSource picks one source per
    // group.
    const int groups = m_joined ? m_task.InputCount() : 1;
    for (std::unique_ptr<OutputStream>& output : m_outputStreams) {
        if (output->Plan->SourceOf >= 0) {
            // A fixed source is counted from the first input file only and gives a single source,
            // even when joined.
            const int source = m_fileStreamBase.front() + output->Plan->SourceOf;
            m_inputStreams[static_cast<std::size_t>(source)].Used = true;
            output->Sources.push_back(source);
            continue;
        }
        for (int group = 0; group < groups; ++group) {
            const int best = ChooseSource(*output, group);
            m_inputStreams[static_cast<std::size_t>(best)].Used = true;
            output->Sources.push_back(best);
        }
    }
    // Reverse lists: each input stream learns which outputs it feeds, in output order.
    for (std::size_t o = 0; o < m_outputStreams.size(); ++o) {
        for (int source : m_outputStreams[o]->Sources) {
            m_inputStreams[static_cast<std::size_t>(source)].Outputs.push_back(static_cast<int>(o));
        }
    }
}

void TranscodeRun::ApplyStreamMaps() {
    const std::vector<StreamMap>& maps = m_settings.StreamMaps;
    // Maps pair with outputs by position, the k-th map with the k-th output, so the counts must
    // match.
    if (maps.size() != m_outputStreams.size()) {
        throw EngineError("Number of stream maps must match number of output streams");
    }
    for (std::size_t k = 0; k < maps.size(); ++k) {
        const StreamMap& map = maps[k];
        auto valid = [&](int file, int stream) {
            return file >= 0 && file < m_task.InputCount() && stream >= 0 &&
                   stream < static_cast<int>(m_task.InputContext(file)->nb_streams);
        };
        if (!valid(map.File, map.Stream)) {
            throw EngineError(Format("Could not find input stream #%d.%d", map.File, map.Stream));
        }
        // The sync stream is only checked for range here.
        if (!valid(map.SyncFile, map.SyncStream)) {
            throw EngineError(
                Format("Could not find sync stream #%d.%d", map.SyncFile, map.SyncStream));
        }
        OutputStream& output = *m_outputStreams[k];
        const int index = m_fileStreamBase[static_cast<std::size_t>(map.File)] + map.Stream;
        InputStream& input = m_inputStreams[static_cast<std::size_t>(index)];
        const AVMediaType inputType = input.Stream->codecpar->codec_type;
        if (inputType != output.Plan->Type) {
            throw EngineError(Format("Codec type mismatch for mapping #%d.%d (%s) -> #%d.%d (%s)",
                                     map.File, map.Stream, TypeName(inputType), output.OutputFile,
                                     output.Stream->index, TypeName(output.Plan->Type)));
        }
        // A map gives exactly one source, replacing any other.
        output.Sources.assign(1, index);
        input.Used = true;
        input.Outputs.push_back(static_cast<int>(k));
    }
}

int TranscodeRun::ChooseSource(const OutputStream& output, int group) const {
    const AVMediaType type = output.Plan->Type;
    int best = -1;
    int last = -1;
    // Files are tried in order, and the search stops after the first file that yields a stream;
    // when joined, only the group's own file is looked at.
    for (int file = 0; file < m_task.InputCount() && best < 0; ++file) {
        if (m_joined && file != group) {
            continue;
        }
        AVFormatContext* context = m_task.InputContext(file);
        const int base = m_fileStreamBase[static_cast<std::size_t>(file)];
        for (unsigned i = 0; i < context->nb_streams; ++i) {
            const AVStream* stream = context->streams[i];
            if (stream->discard != AVDISCARD_ALL && stream->codecpar->codec_type == type) {
                // Remembers the last stream of the type in any file scanned, used or not, for the
                // fallback below.
                last = base + static_cast<int>(i);
            }
        }
        // The library's choice weighs the frames seen while the file was analysed.
        const int preferred = av_find_best_stream(context, type, -1, -1, nullptr, 0);
        if (preferred >= 0) {
            const int index = base + preferred;
            const InputStream& input = m_inputStreams[static_cast<std::size_t>(index)];
            // Without joining, a stream already feeding another output is passed over, so two
            // video outputs take two different video streams where the file has them.
            if (input.Stream->discard != AVDISCARD_ALL && (m_joined || !input.Used)) {
                best = index;
            }
        }
        for (unsigned i = 0; best < 0 && i < context->nb_streams; ++i) {
            const InputStream& input = m_inputStreams[static_cast<std::size_t>(base) + i];
            if (input.Stream->discard != AVDISCARD_ALL &&
                input.Stream->codecpar->codec_type == type && (m_joined || !input.Used)) {
                best = base + static_cast<int>(i);
            }
        }
    }
    // When every matching stream is taken, outputs share the last one: two audio outputs from a
    // file with one audio stream both read it. This does not happen when joined or with a program
    // id set.
    if (best < 0 && !m_joined && m_settings.ProgramId < 0) {
        best = last;
    }
    if (best < 0) {
        throw EngineError(Format("Could not find input stream matching output stream #%d.%d (%s)",
                                 m_joined ? group : output.OutputFile, output.Stream->index,
                                 TypeName(type)));
    }
    return best;
}

int TranscodeRun::DecoderThreads(const InputStream& input) const {
    // The library's default is a frame thread more than there are cores, which suits the
    // single-thread loop.
    if (!m_task.StageThreads() || !StageThreadsFit() || !DecodeThreadsFit()) {
        // 0 leaves the thread count to the library.
        return 0;
    }
    // A decoder on a thread of its own shares the cores with the stages after it. Where
    // those have work of their own, one frame thread per core does best: each thread more
    // takes a share of the cores from the encoders (720p H.264 to 720p MPEG-4 on two cores:
    // 15% more wall time with three frame threads per core).
    const int cores = static_cast<int>(std::max(1u, std::thread::hardware_concurrency()));
    const std::int64_t decoded =
        std::int64_t{input.Stream->codecpar->width} * input.Stream->codecpar->height;
    bool shrunk = false;
    for (int o : input.Outputs) {
        const OutputStream& output = *m_outputStreams[static_cast<std::size_t>(o)];
        if (output.Copy || !output.Encoder || output.Plan->Type != AVMEDIA_TYPE_VIDEO) {
            continue;
        }
        // An encoded picture larger than a quarter of the decoded one gives one thread per core:
        // 1280x720 to 800x600 gives 480000*4 > 921600.
        if (std::int64_t{output.Encoder->width} * output.Encoder->height * 4 > decoded) {
            return cores;
        }
        shrunk = true;
    }
    // Where every picture is encoded at a quarter of its size or less, decoding is nearly
    // all the work, and more frames in flight let the decoder ride out the moments its
    // threads wait for each other or for a core: the library's default and one more per core
    // (720p H.264 to 320x240 on two cores: 5 to 10% less wall time than with two, and each
    // thread more costs 5 MB). The library warns above 16.
    return shrunk ? std::min(2 * cores + 1, 16) : cores;
}

void TranscodeRun::OpenDecoders() {
    for (std::size_t i = 0; i < m_inputStreams.size(); ++i) {
        InputStream& input = m_inputStreams[i];
        // Only streams marked as needing decoding get a decoder.
        if (!input.DecodingNeeded) {
            continue;
        }
        const AVCodecParameters* parameters = input.Stream->codecpar;
        const std::string& forced =
            m_task.m_inputs[static_cast<std::size_t>(input.File)]
                .DecoderNames[static_cast<std::size_t>(input.Stream->index)];
        // A decoder name set for this file and stream wins over the codec id.
        const AVCodec* codec = forced.empty() ? avcodec_find_decoder(parameters->codec_id)
                                              : avcodec_find_decoder_by_name(forced.c_str());
        const int streamNumber = input.Stream->index;
        if (!codec) {
            throw EngineError(Format("Decoder (codec id %d) not found for input stream #%d.%d (%s)",
                                     static_cast<int>(parameters->codec_id), input.File,
                                     streamNumber, TypeName(parameters->codec_type)));
        }
        input.Decoder = OpenDecoder(codec, *input.Stream, false, DecoderThreads(input));
        // A null result means the decoder could not be opened.
        if (!input.Decoder) {
            throw EngineError(Format("Error while opening decoder for input stream #%d.%d (%s)",
                                     input.File, streamNumber, TypeName(parameters->codec_type)));
        }
    }
}

void TranscodeRun::WriteHeaders() {
    for (const MetadataMap& map : m_settings.MetadataMaps) {
        // Both indices are checked before the copy, and either one out of range ends the run.
        if (map.OutputFile < 0 || map.OutputFile >= static_cast<int>(m_muxers.size())) {
            throw EngineError(Format("Invalid output file index %d map_meta_data(%d,%d)",
                                     map.OutputFile, map.OutputFile, map.InputFile));
        }
        if (map.InputFile < 0 || map.InputFile >= m_task.InputCount()) {
            throw EngineError(Format("Invalid input file index %d map_meta_data(%d,%d)",
                                     map.InputFile, map.OutputFile, map.InputFile));
        }
        // AV_DICT_DONT_OVERWRITE keeps the values of keys the output already has.
        av_dict_copy(&m_muxers[static_cast<std::size_t>(map.OutputFile)]->metadata,
                     m_task.InputContext(map.InputFile)->metadata, AV_DICT_DONT_OVERWRITE);
    }
    for (std::size_t f = 0; f < m_muxers.size(); ++f) {
        AVFormatContext* muxer = m_muxers[f];
        // Format options are applied per output file, just before its header is written.
        ApplyOptions(muxer, m_task.m_outputs[f]->FormatOptions, true);
        const int written = avformat_write_header(muxer, nullptr);
        if (written < 0) {
            const std::string text =
                Format("Could not write header for output file #%d (incorrect codec parameters ?)",
                       static_cast<int>(f));
            m_task.Log(llError, text);
            throw EngineError(text);
        }
    }
}

void TranscodeRun::LogMapping() {
    // Negative verbosity silences the mapping.
    if (m_settings.Verbosity < 0) {
        return;
    }
    for (std::size_t f = 0; f < m_muxers.size(); ++f) {
        m_task.Log(llVerbose, "Output #" + std::to_string(f) + ", " + m_muxers[f]->oformat->name +
                                  ", to '" + m_task.m_outputs[f]->FileName + "'");
    }
    m_task.Log(llVerbose, "Stream mapping:");
    const int groups = m_joined ? m_task.InputCount() : 1;
    for (int group = 0; group < groups; ++group) {
        for (const std::unique_ptr<OutputStream>& output : m_outputStreams) {
            // One line per output per group; when joined, the output is printed as file 0.
            const InputStream& input = m_inputStreams[static_cast<std::size_t>(
                output->Sources[static_cast<std::size_t>(group)])];
            m_task.Log(llVerbose, Format("  Stream #%d.%d -> #%d.%d (%s)", input.File,
                                         input.Stream->index, m_joined ? 0 : output->OutputFile,
                                         output->Stream->index, TypeName(output->Plan->Type)));
        }
    }
}

}  // namespace mw
