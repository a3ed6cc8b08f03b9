/*
 * Maps command-line option names to their effect. Each row of kOptionTable either pairs a
 * TaskSettings member with a parse kind, or points to a static OptionHandlers function that checks
 * the text and may change several settings or call into the task. FindOption returns the first row
 * whose name matches. StoreOption parses a value into the member of a field row and leaves
 * settings untouched for handler rows. Some handlers read settings that earlier options wrote (the
 * crop handlers subtract from the current frame size), so the order options arrive in matters. Bad
 * input raises EngineError.
 */
#include "engine/options/OptionTable.h"

#include <cmath>
#include <cstdlib>
#include <ctime>

extern "C" {
#include <libavcodec/bsf.h>
#include <libavutil/parseutils.h>
#include <libavutil/pixdesc.h>
}

#include "core/UtilFuncs.h"
#include "engine/EngineError.h"
#include "engine/task/CustomFFmpeg.h"

namespace mw {

namespace {

// Accepts only a base-10 integer that fills the whole trimmed text and fits in 32 bits. For
// example, " 42 " gives 42, while "42x", an empty string and "3000000000" all throw.
int ParseInt(std::string_view value) {
    const std::string text(Trim(value));
    char* end = nullptr;
    // Cleared first because strtoll sets errno only on overflow, so a value left over from an
    // earlier call would make good input fail.
    errno = 0;
    const long long number = std::strtoll(text.c_str(), &end, 10);
    if (text.empty() || *end != '\0' || errno != 0 || number < INT32_MIN || number > INT32_MAX) {
        throw EngineError("'" + std::string(value) + "' is not a valid integer value");
    }
    return static_cast<int>(number);
}

// Same rules as ParseInt but with the full long long range; overflow shows up only through errno
// being set by strtoll.
std::int64_t ParseInt64(std::string_view value) {
    const std::string text(Trim(value));
    char* end = nullptr;
    errno = 0;
    const long long number = std::strtoll(text.c_str(), &end, 10);
    if (text.empty() || *end != '\0' || errno != 0) {
        throw EngineError("'" + std::string(value) + "' is not a valid integer value");
    }
    return number;
}

// Rejects text strtod cannot consume fully, and any infinite or NaN result. "1e999" overflows to
// infinity and therefore throws.
double ParseFloat(std::string_view value) {
    const std::string text(Trim(value));
    char* end = nullptr;
    const double number = std::strtod(text.c_str(), &end);
    if (text.empty() || *end != '\0' || !std::isfinite(number)) {
        throw EngineError("'" + std::string(value) + "' is not a valid floating point value");
    }
    return number;
}

// av_parse_time yields microseconds. With duration set, "1.5" gives 1500000; without it the text
// is read as a date, and a failed parse names the option in the error.
std::int64_t ParseTime(std::string_view option, std::string_view value, bool duration) {
    std::int64_t time = 0;
    if (av_parse_time(&time, std::string(value).c_str(), duration ? 1 : 0) < 0) {
        throw EngineError(std::string("Invalid ") + (duration ? "duration" : "date") +
                          " specification for " + std::string(option) + ": " + std::string(value));
    }
    return time;
}

// "w" + one separator character + "h", or one of the library's size names.
bool ParseFrameSize(std::string_view value, int& width, int& height) {
    const std::string text(value);
    std::size_t i = 0;
    while (i < text.size() && std::isdigit(static_cast<unsigned char>(text[i]))) {
        ++i;
    }
    // The w/h form needs at least one leading digit, then any one separator, then only digits.
    // "640x480" gives i = 3 and rest "480", so 640 by 480, and "640:480" gives the same. A zero
    // side returns false without trying the size names. Text such as "vga", "640x" or "640x48a"
    // falls through to av_parse_video_size.
    if (i > 0 && i + 1 < text.size()) {
        const std::string rest = text.substr(i + 1);
        if (rest.find_first_not_of("0123456789") == std::string::npos) {
            width = std::atoi(text.substr(0, i).c_str());
            height = std::atoi(rest.c_str());
            return width > 0 && height > 0;
        }
    }
    return av_parse_video_size(&width, &height, text.c_str()) >= 0;
}

// 0xBBGGRR as Y, U, V with the integer arithmetic of the JPEG colour conversion.
void PadColorToYuv(std::uint32_t color, int& y, int& u, int& v) {
    // Red is the low byte and blue the high byte, so 0x0000FF is pure red.
    const int r = static_cast<int>(color & 0xFF);
    const int g = static_cast<int>((color >> 8) & 0xFF);
    const int b = static_cast<int>((color >> 16) & 0xFF);
    auto fix = [](double x) { return static_cast<int>(std::lround(x * 1024)); };
    // Coefficients are scaled by 1024, and 512 or 511 is added before the shift so the result
    // rounds. For pure red (r = 255, g = b = 0): fix(0.299) = 306, so y = (78030 + 512) >> 10 =
    // 76; v = (512 * 255 + 511) >> 10 = 127, plus 128 gives 255.
    y = (fix(0.299) * r + fix(0.587) * g + fix(0.114) * b + 512) >> 10;
    u = ((-fix(0.16874) * r - fix(0.33126) * g + fix(0.5) * b + 511) >> 10) + 128;
    v = ((fix(0.5) * r - fix(0.41869) * g - fix(0.08131) * b + 511) >> 10) + 128;
}

// Merges the lambdas passed to std::visit into one callable; overload resolution then picks the
// lambda matching the member-pointer type held in the variant.
template <typename... Ts>
struct Overloaded : Ts... {
    using Ts::operator()...;
};
// Spelled out for compilers that do not deduce an aggregate's arguments (clang 14).
template <typename... Ts>
Overloaded(Ts...) -> Overloaded<Ts...>;

// Named arrays are needed because CodecTag takes the stream kind as a const char* template
// argument, which must point to an object with static storage, not a string literal.
constexpr char kVideo[] = "video";
constexpr char kAudio[] = "audio";
constexpr char kSubtitle[] = "subtitle";

}  // namespace

// The options whose effect is more than storing a parsed value.
struct OptionHandlers {
    using Name = std::string_view;
    using Value = std::string_view;

    // Every handler reaches the task's settings through this one accessor.
    static TaskSettings& Settings(TCustomFFmpeg& task) { return task.m_settings; }

    // Used for names that are accepted but have no effect here, such as "i" and "y"; only the
    // option name is logged.
    static void DoNothing(TCustomFFmpeg& task, Name name, Value) {
        task.Log(llInfo, "Do nothing: option - " + std::string(name));
    }
    static void LogLevel(TCustomFFmpeg&, Name, Value value) {
        TFFLogger::Instance().SetLogLevelByName(value);
    }
    // "pgmyuv" is rewritten to "image2" before storing; any other format name is stored without
    // checking.
    static void FileFormat(TCustomFFmpeg& task, Name, Value value) {
        if (value == "pgmyuv") {
            task.Log(llInfo, "pgmyuv format is deprecated, use image2");
            value = "image2";
        }
        Settings(task).FileFormat = std::string(value);
    }
    static void StreamMapping(TCustomFFmpeg& task, Name, Value value) {
        int file = 0, stream = 0, syncFile = 0, syncStream = 0;
        char a = 0, b = 0, c = 0;
        // Each %c takes any single separator character. "0:1" parses 3 fields, and "0:1:0:2"
        // parses 7, giving sync 0:2.
        const int parsed = std::sscanf(std::string(value).c_str(), "%d%c%d%c%d%c%d", &file, &a,
                                       &stream, &b, &syncFile, &c, &syncStream);
        if (parsed < 3) {
            throw EngineError("Invalid stream map: " + std::string(value));
        }
        // Any count from 3 to 6 makes the sync pair copy file and stream, so a partial "0:1:2"
        // drops the 2.
        if (parsed < 7) {
            syncFile = file;
            syncStream = stream;
        }
        Settings(task).StreamMaps.push_back({file, stream, syncFile, syncStream});
    }
    static void MetadataMapping(TCustomFFmpeg& task, Name, Value value) {
        int outFile = 0, inFile = 0;
        char separator = 0;
        // Exactly three fields are required: "1:0" maps metadata from input 0 to output 1.
        if (std::sscanf(std::string(value).c_str(), "%d%c%d", &outFile, &separator, &inFile) != 3) {
            throw EngineError("Invalid metadata map: " + std::string(value));
        }
        Settings(task).MetadataMaps.push_back({outFile, inFile});
    }
    static void RecordingTime(TCustomFFmpeg& task, Name name, Value value) {
        Settings(task).RecordingTime = ParseTime(name, value, true);
        // The same microsecond value is also copied into m_totalDuration, so a later -t replaces
        // both.
        task.m_totalDuration = Settings(task).RecordingTime;
    }
    static void TimeScale(TCustomFFmpeg& task, Name, Value value) {
        int index = 0;
        char separator = 0;
        double scale = 0;
        // "0:1.5" sets TsScale[0] to 1.5; any single character may separate the index from the
        // scale.
        if (std::sscanf(std::string(value).c_str(), "%d%c%lf", &index, &separator, &scale) != 3) {
            throw EngineError("Invalid itsscale: " + std::string(value));
        }
        // Only the upper bound of the index is compared with kMaxFiles.
        if (index > TCustomFFmpeg::kMaxFiles - 1) {
            throw EngineError("stream index over MAX_STREAMS(" +
                              std::to_string(TCustomFFmpeg::kMaxFiles) + ")");
        }
        Settings(task).TsScale[index] = scale;
    }
    static void Timestamp(TCustomFFmpeg& task, Name name, Value value) {
        // av_parse_time returns microseconds since the epoch; dividing by 1000000 keeps whole
        // seconds.
        Settings(task).RecordingTimestamp = ParseTime(name, value, false) / 1000000;
    }
    static void Metadata(TCustomFFmpeg& task, Name, Value value) {
        // Splits at the first '=', so "comment=a=b" gives key "comment" and value "a=b". Each call
        // appends a pair, so repeating a key adds another entry.
        const std::size_t equals = value.find('=');
        if (equals == std::string_view::npos) {
            throw EngineError("Missing =");
        }
        Settings(task).Metadata.emplace_back(std::string(value.substr(0, equals)),
                                             std::string(value.substr(equals + 1)));
    }
    // The value is ignored; the option only produces a warning.
    static void TimeLimit(TCustomFFmpeg& task, Name, Value) {
        task.Log(llWarning, "Warning: -timelimit not implemented on Windows");
    }
    static void Target(TCustomFFmpeg& task, Name, Value value) {
        // The target name is passed with the fixed arguments "auto" and "ntsc".
        task.ApplyTarget(std::string(value), "auto", "ntsc");
    }
    // Reached only through "threads"; it always throws with the option name.
    static void NotImplemented(TCustomFFmpeg&, Name name, Value) {
        throw EngineError("TODO: option - " + std::string(name));
    }
    template <AVMediaType Type>
    static void BitRate(TCustomFFmpeg& task, Name name, Value value) {
        // The value first goes into the library option set and is then checked for one media type.
        // "b" and "vb" use the video instance, "ab" the audio one.
        task.SetLibraryOption(name, value);
        task.CheckBitRate(Type);
    }
    static void FrameRate(TCustomFFmpeg& task, Name, Value value) {
        AVRational rate{0, 0};
        // av_parse_video_rate accepts fractions such as "30000/1001"; anything it rejects throws
        // here.
        if (av_parse_video_rate(&rate, std::string(value).c_str()) < 0) {
            throw EngineError("Incorrect frame rate");
        }
        Settings(task).FrameRate = rate;
    }
    static void FrameSize(TCustomFFmpeg& task, Name, Value value) {
        int width = 0, height = 0;
        if (!ParseFrameSize(value, width, height)) {
            throw EngineError("Incorrect frame size");
        }
        Settings(task).FrameWidth = width;
        Settings(task).FrameHeight = height;
    }
    static void Aspect(TCustomFFmpeg& task, Name, Value value) {
        double aspect = 0.0;
        // "16:9" gives 16 / 9. A denominator of zero or less, as in "4:0", gives 0, and text
        // strtod cannot read, such as "wide", also gives 0; both then throw.
        const std::size_t colon = value.find(':');
        if (colon != std::string_view::npos) {
            const double x = std::strtod(std::string(value.substr(0, colon)).c_str(), nullptr);
            const double y = std::strtod(std::string(value.substr(colon + 1)).c_str(), nullptr);
            aspect = y > 0 ? x / y : 0.0;
        } else {
            aspect = std::strtod(std::string(value).c_str(), nullptr);
        }
        if (aspect == 0.0 || !std::isfinite(aspect)) {
            throw EngineError("Incorrect aspect ratio specification.");
        }
        Settings(task).FrameAspect = aspect;
    }
    static void PixelFormat(TCustomFFmpeg& task, Name, Value value) {
        // "list" logs every pixel format name, separated by spaces, and returns without changing
        // settings.
        if (value == "list") {
            std::string names;
            for (const AVPixFmtDescriptor* d = av_pix_fmt_desc_next(nullptr); d;
                 d = av_pix_fmt_desc_next(d)) {
                names += std::string(names.empty() ? "" : " ") + d->name;
            }
            task.Log(llInfo, names);
            return;
        }
        const AVPixelFormat format = av_get_pix_fmt(std::string(value).c_str());
        if (format == AV_PIX_FMT_NONE) {
            throw EngineError("Unknown pixel format requested: " + std::string(value));
        }
        // Both fields are set together, so PixelFormatAsked marks that the format came from an
        // option.
        Settings(task).PixelFormat = format;
        Settings(task).PixelFormatAsked = true;
    }
    // A crop band is taken off the picture size the next output stream gets.
    template <int TaskSettings::*Band, int TaskSettings::*Size>
    static void Crop(TCustomFFmpeg& task, Name, Value value) {
        // Band names the crop field and Size the dimension it shrinks: top and bottom reduce
        // FrameHeight, left and right reduce FrameWidth.
        TaskSettings& s = Settings(task);
        const int band = ParseInt(value);
        // A negative band is ignored, leaving both the band and the size unchanged.
        if (band < 0) {
            return;
        }
        // The band is compared with the size as it stands now, after any earlier crops. Height 480
        // with croptop 16 becomes 464, cropbottom 16 then makes 448, and any further band of 448
        // or more throws.
        if (band >= s.*Size) {
            throw EngineError(
                std::string(Size == &TaskSettings::FrameHeight ? "Vertical" : "Horizontal") +
                " crop dimensions are outside the range of the original image.\n"
                "Remember to crop first and scale second.");
        }
        s.*Band = band;
        s.*Size -= band;
    }
    template <int TaskSettings::*Band>
    static void Pad(TCustomFFmpeg& task, Name, Value value) {
        const int band = ParseInt(value);
        // A negative value is ignored. Unlike cropping, padding does not change the frame size
        // here.
        if (band >= 0) {
            Settings(task).*Band = band;
        }
    }
    static void PadColor(TCustomFFmpeg& task, Name, Value value) {
        TaskSettings& s = Settings(task);
        // The decimal integer is read as 0xBBGGRR, so "255" is pure red. The Y, U and V values are
        // recomputed on every call so they always match PadColor.
        s.PadColor = static_cast<std::uint32_t>(ParseInt(value));
        PadColorToYuv(s.PadColor, s.PadColorY, s.PadColorU, s.PadColorV);
    }
    static void Qscale(TCustomFFmpeg& task, Name, Value value) {
        const double q = ParseFloat(value);
        // Accepts values in (0, 255]: "0" and "256" throw, while "255" is accepted.
        if (q <= 0 || q > 255) {
            throw EngineError("qscale must be > 0.0 and <= 255");
        }
        Settings(task).VideoQscale = static_cast<float>(q);
    }
    template <std::string TaskSettings::*Codec, bool TaskSettings::*Copy>
    static void CodecName(TCustomFFmpeg& task, Name, Value value) {
        // "copy" sets the copy flag and clears the codec name. Any other name stores the name and
        // clears the flag, so whichever of the two comes last wins.
        const bool copy = value == "copy";
        Settings(task).*Codec = copy ? std::string() : std::string(value);
        Settings(task).*Copy = copy;
    }
    static void Pass(TCustomFFmpeg& task, Name, Value value) {
        const int pass = ParseInt(value);
        // Only 1 and 2 are accepted; text that is not a number throws from ParseInt first.
        if (pass != 1 && pass != 2) {
            throw EngineError("pass number can be only 1 or 2");
        }
        Settings(task).Pass = pass;
    }
    static void Vstats(TCustomFFmpeg& task, Name, Value) {
        const std::time_t now = std::time(nullptr);
        std::tm local{};
        localtime_r(&now, &local);
        char stamp[16];
        // Local time as HHMMSS, so at 14:05:09 the file becomes ProgramDir() +
        // "vstats_140509.log". The stamp needs 7 of its 16 bytes.
        std::strftime(stamp, sizeof stamp, "%H%M%S", &local);
        Settings(task).VstatsFile = ProgramDir() + "vstats_" + stamp + ".log";
    }
    // Frame-hook modules belong to the 2010 libraries; pictures are drawn on through the
    // custom hook instead.
    static void FrameHook(TCustomFFmpeg&, Name, Value value) {
        throw EngineError("Failed to add video hook function: " + std::string(value));
    }
    template <std::vector<std::uint16_t> TaskSettings::*Matrix>
    static void QuantMatrix(TCustomFFmpeg& task, Name, Value value) {
        std::vector<std::uint16_t>& matrix = Settings(task).*Matrix;
        // The matrix is emptied first, so each successful call leaves exactly 64 entries.
        matrix.clear();
        const std::string text(value);
        std::size_t start = 0;
        for (int i = 0; i < 64; ++i) {
            const std::size_t comma = text.find(',', start);
            const std::string item =
                text.substr(start, comma == std::string::npos ? std::string::npos : comma - start);
            char* end = nullptr;
            const long coefficient = std::strtol(item.c_str(), &end, 10);
            // Each coefficient must be a decimal number from 1 to 65535. Each of the first 63 must
            // be followed by a comma, so a list of only 10 values throws at coeff 9.
            if (item.empty() || *end != '\0' || coefficient < 1 || coefficient > 65535 ||
                (i < 63 && comma == std::string::npos)) {
                throw EngineError("Syntax error in matrix \"" + text + "\" at coeff " +
                                  std::to_string(i));
            }
            matrix.push_back(static_cast<std::uint16_t>(coefficient));
            // After the last item, start moves to the end of the text.
            start = comma == std::string::npos ? text.size() : comma + 1;
        }
    }
    template <std::string TaskSettings::*Tag, const char* Kind>
    static void CodecTag(TCustomFFmpeg& task, Name, Value value) {
        // Only length is checked: any four bytes, such as "abcd", are accepted. The error names
        // the stream kind.
        if (value.size() != 4) {
            throw EngineError(std::string(Kind) + " tag parameter must be 4 chars");
        }
        Settings(task).*Tag = std::string(value);
    }
    // Calls the task member function given as the template argument; the option's value is
    // ignored.
    template <void (TCustomFFmpeg::*Add)()>
    static void NewStream(TCustomFFmpeg& task, Name, Value) {
        (task.*Add)();
    }
    static void SampleRate(TCustomFFmpeg& task, Name, Value value) {
        const int rate = ParseInt(value);
        // A rate of zero or less is ignored; text that is not a number throws from ParseInt.
        if (rate > 0) {
            Settings(task).SampleRate = rate;
        }
    }
    static void Channels(TCustomFFmpeg& task, Name, Value value) {
        const int channels = ParseInt(value);
        if (channels > 0) {
            Settings(task).Channels = channels;
            // Whenever a channel count is set, the layout mask is reset to 0, leaving only the
            // count.
            Settings(task).ChannelLayoutMask = 0;
        }
    }
    static void SampleFormat(TCustomFFmpeg& task, Name, Value value) {
        // "list" logs the name of every sample format up to AV_SAMPLE_FMT_NB and changes nothing.
        if (value == "list") {
            std::string names;
            for (int f = 0; f < AV_SAMPLE_FMT_NB; ++f) {
                names += std::string(names.empty() ? "" : " ") +
                         av_get_sample_fmt_name(static_cast<AVSampleFormat>(f));
            }
            task.Log(llInfo, names);
            return;
        }
        // Whatever av_get_sample_fmt returns for the name is stored as it is.
        Settings(task).SampleFormat = av_get_sample_fmt(std::string(value).c_str());
    }
    template <std::vector<std::string> TaskSettings::*Chain>
    static void BitstreamFilter(TCustomFFmpeg& task, Name, Value value) {
        // Only the name before '=' is looked up with av_bsf_get_by_name. The full text, such as
        // "name=args", is appended, so filters stay in the order they were given.
        const std::string filter(value.substr(0, value.find('=')));
        if (!av_bsf_get_by_name(filter.c_str())) {
            throw EngineError("Unknown bitstream filter " + filter);
        }
        (Settings(task).*Chain).emplace_back(value);
    }
    static void Preset(TCustomFFmpeg& task, Name name, Value value) {
        // ApplyPreset receives the option name, which is all that distinguishes apre, vpre, spre
        // and fpre.
        task.ApplyPreset(name, value);
    }
    static void AudioTracks(TCustomFFmpeg& task, Name, Value value) {
        // The two words are tested first, so ParseInt sees only other text. "0" throws this
        // message, while "x" throws ParseInt's own error. The value is stored as text.
        if (value != "all" && value != "default" && ParseInt(value) < 1) {
            throw EngineError("Invalid audio track '" + std::string(value) +
                              "': give all, default or a number from 1");
        }
        Settings(task).AudioTracks = std::string(value);
    }
};

namespace {

using K = OptionKind;
using S = TaskSettings;
using H = OptionHandlers;

// Field rows carry no handler; StoreOption writes their value directly into the member.
constexpr OptionRow Field(std::string_view name, OptionKind kind, SettingsField field) {
    return {name, kind, field, nullptr};
}
// Handled rows carry no member (monostate), so StoreOption does nothing for them.
constexpr OptionRow Handled(std::string_view name, OptionHandler handler) {
    return {name, OptionKind::Handled, std::monostate{}, handler};
}

// Every option name in the order the dispatcher compares them: the first row of a name wins.
const OptionRow kOptionTable[] = {
    Handled("L", H::DoNothing),
    Handled("h", H::DoNothing),
    Handled("version", H::DoNothing),
    Handled("formats", H::DoNothing),
    Handled("codecs", H::DoNothing),
    Handled("bsfs", H::DoNothing),
    Handled("protocols", H::DoNothing),
    Handled("filters", H::DoNothing),
    Handled("loglevel", H::LogLevel),
    Handled("f", H::FileFormat),
    Handled("i", H::DoNothing),
    Handled("y", H::DoNothing),
    Handled("map", H::StreamMapping),
    Handled("map_meta_data", H::MetadataMapping),
    Handled("t", H::RecordingTime),
    Field("fs", K::Int64, &S::LimitFileSize),
    Field("ss", K::Duration, &S::StartTime),
    Field("itsoffset", K::Duration, &S::InputTsOffset),
    Handled("itsscale", H::TimeScale),
    Handled("timestamp", H::Timestamp),
    Handled("metadata", H::Metadata),
    Field("dframes", K::Int, &S::MaxDataFrames),
    Handled("benchmark", H::DoNothing),
    Handled("timelimit", H::TimeLimit),
    Field("dump", K::Bool, &S::PacketDump),
    Field("hex", K::Bool, &S::HexDump),
    Field("re", K::Bool, &S::RateEmulation),
    Field("loop_input", K::Bool, &S::LoopInput),
    Field("loop_output", K::Int, &S::LoopOutput),
    Field("v", K::Int, &S::Verbosity),
    Handled("target", H::Target),
    Handled("threads", H::NotImplemented),
    Field("vsync", K::Int, &S::VideoSync),
    Field("async", K::Int, &S::AudioSync),
    Field("adrift_threshold", K::Float, &S::AudioDriftThreshold),
    Field("vglobal", K::Int, &S::VideoGlobalHeader),
    Field("copyts", K::Flag, &S::CopyTs),
    Field("shortest", K::Bool, &S::Shortest),
    Field("dts_delta_threshold", K::Float, &S::DtsDeltaThreshold),
    Field("programid", K::Int, &S::ProgramId),
    Field("xerror", K::Flag, &S::ExitOnError),
    Field("copyinkf", K::Int, &S::CopyInitialNonKeyframes),
    Handled("b", H::BitRate<AVMEDIA_TYPE_VIDEO>),
    Handled("vb", H::BitRate<AVMEDIA_TYPE_VIDEO>),
    Field("vframes", K::Int, &S::MaxVideoFrames),
    Handled("r", H::FrameRate),
    Handled("s", H::FrameSize),
    Handled("aspect", H::Aspect),
    Handled("pix_fmt", H::PixelFormat),
    Handled("croptop", H::Crop<&S::CropTop, &S::FrameHeight>),
    Handled("cropbottom", H::Crop<&S::CropBottom, &S::FrameHeight>),
    Handled("cropleft", H::Crop<&S::CropLeft, &S::FrameWidth>),
    Handled("cropright", H::Crop<&S::CropRight, &S::FrameWidth>),
    Handled("padtop", H::Pad<&S::PadTop>),
    Handled("padbottom", H::Pad<&S::PadBottom>),
    Handled("padleft", H::Pad<&S::PadLeft>),
    Handled("padright", H::Pad<&S::PadRight>),
    Handled("padcolor", H::PadColor),
    Field("intra", K::Bool, &S::Intra),
    Field("vn", K::Bool, &S::VideoDisable),
    Field("vdt", K::Int, &S::VideoDiscard),
    Handled("qscale", H::Qscale),
    Field("rc_override", K::Text, &S::RcOverride),
    Handled("vcodec", H::CodecName<&S::VideoCodecName, &S::VideoCopy>),
    Handled("acodec", H::CodecName<&S::AudioCodecName, &S::AudioCopy>),
    Handled("scodec", H::CodecName<&S::SubtitleCodecName, &S::SubtitleCopy>),
    Field("me_threshold", K::Int, &S::MeThreshold),
    Field("sameq", K::Bool, &S::SameQuality),
    Handled("pass", H::Pass),
    Field("passlogfile", K::Text, &S::PassLogFile),
    Field("deinterlace", K::Bool, &S::Deinterlace),
    Field("psnr", K::Bool, &S::Psnr),
    Handled("vstats", H::Vstats),
    Field("vstats_file", K::Text, &S::VstatsFile),
    Handled("vhook", H::FrameHook),
    Field("vfilters", K::Text, &S::VideoFilters),
    Handled("intra_matrix", H::QuantMatrix<&S::IntraMatrix>),
    Handled("inter_matrix", H::QuantMatrix<&S::InterMatrix>),
    Field("top", K::Int, &S::TopFieldFirst),
    Field("dc", K::Int, &S::IntraDcPrecision),
    Handled("vtag", H::CodecTag<&S::VideoTag, kVideo>),
    Handled("newvideo", H::NewStream<&TCustomFFmpeg::AddVideoStream>),
    Field("vlang", K::Text, &S::VideoLanguage),
    Field("qphist", K::Bool, &S::QpHistogram),
    Field("force_fps", K::Bool, &S::ForceFps),
    Handled("ab", H::BitRate<AVMEDIA_TYPE_AUDIO>),
    Field("aframes", K::Int, &S::MaxAudioFrames),
    Field("aq", K::Float, &S::AudioQuality),
    Handled("ar", H::SampleRate),
    Handled("ac", H::Channels),
    Field("an", K::Bool, &S::AudioDisable),
    Handled("atag", H::CodecTag<&S::AudioTag, kAudio>),
    Field("vol", K::Int, &S::Volume),
    Handled("newaudio", H::NewStream<&TCustomFFmpeg::AddAudioStream>),
    Field("alang", K::Text, &S::AudioLanguage),
    Handled("sample_fmt", H::SampleFormat),
    Field("sn", K::Bool, &S::SubtitleDisable),
    Handled("newsubtitle", H::NewStream<&TCustomFFmpeg::AddSubtitleStream>),
    Handled("audio_tracks", H::AudioTracks),
    Field("keep_subtitles", K::Bool, &S::KeepSubtitles),
    Field("slang", K::Text, &S::SubtitleLanguage),
    Handled("stag", H::CodecTag<&S::SubtitleTag, kSubtitle>),
    Field("vc", K::Int, &S::VideoChannel),
    Field("tvstd", K::Text, &S::TvStandard),
    Field("isync", K::Bool, &S::InputSync),
    Field("muxdelay", K::Float, &S::MuxMaxDelay),
    Field("muxpreload", K::Float, &S::MuxPreload),
    Handled("absf", H::BitstreamFilter<&S::AudioBitstreamFilters>),
    Handled("vbsf", H::BitstreamFilter<&S::VideoBitstreamFilters>),
    Handled("sbsf", H::BitstreamFilter<&S::SubtitleBitstreamFilters>),
    Handled("apre", H::Preset),
    Handled("vpre", H::Preset),
    Handled("spre", H::Preset),
    Handled("fpre", H::Preset),
};

}  // namespace

// Compares names exactly, in table order, and returns the first match; an unknown name gives
// nullptr.
const OptionRow* FindOption(std::string_view name) {
    for (const OptionRow& row : kOptionTable) {
        if (row.Name == name) {
            return &row;
        }
    }
    return nullptr;
}

// Dispatches on the member-pointer type in the row. A Flag bool becomes true whatever the value; a
// Bool is false only for exactly "0", so "false" sets it true. An int uses ParseInt, a float uses
// ParseFloat narrowed to float, and a string is copied as it is.
void StoreOption(const OptionRow& row, TaskSettings& settings, std::string_view value) {
    std::visit(
        Overloaded{
            [](std::monostate) {},
            [&](bool S::*field) { settings.*field = row.Kind == K::Flag || value != "0"; },
            [&](int S::*field) { settings.*field = ParseInt(value); },
            [&](std::int64_t S::*field) {
                // The kind picks the parser for 64-bit members. For example, -ss "1:30" is a
                // Duration and stores 90000000 microseconds.
                settings.*field = row.Kind == K::Duration ? ParseTime(row.Name, value, true)
                                  : row.Kind == K::Int64  ? ParseInt64(value)
                                                          : ParseInt(value);
            },
            [&](float S::*field) { settings.*field = static_cast<float>(ParseFloat(value)); },
            [&](std::string S::*field) { settings.*field = std::string(value); },
        },
        row.Field);
}

}  // namespace mw
