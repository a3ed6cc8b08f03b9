/*
 * Turns input files into rows of the conversion list. DescribeInput reads an open probe once and
 * fills a row's column texts; ShortenPath fits a path to a caller's width test. InputList holds
 * the rows in conversion order along with the selected index. That index is kept either -1 or
 * inside the list through every add, delete and move.
 */
#include "InputList.h"

#include <algorithm>

#include "Thumbnail.h"
#include "core/UtilFuncs.h"
#include "dvd/DvdTitles.h"
#include "engine/FFmpegLogger.h"

namespace mw {

namespace {

std::string BitRateText(std::int32_t bitRate) {
    // Integer division to kilobits: 800000 gives "800 Kbps", 999 gives "0 Kbps"; zero or negative
    // counts as unknown.
    return bitRate >= 1 ? std::to_string(bitRate / 1000) + " Kbps" : "Bit rate is not preseted";
}

// A stream's rate, or the whole file's (marked so) when the stream does not tell its own.
std::string StreamBitRateText(std::int32_t streamBitRate, std::int32_t fileBitRate) {
    // The file's rate stands in only when the stream has none and the file has one; otherwise the
    // stream's own text is used, even if unknown.
    if (streamBitRate < 1 && fileBitRate >= 1) {
        return BitRateText(fileBitRate) + " (overall)";
    }
    return BitRateText(streamBitRate);
}

// The codec as people call it: "MP3" of "mp3float(MP3 (MPEG audio layer 3))", "H.264" of
// "h264(H.264 / AVC / MPEG-4 AVC / MPEG-4 part 10)". Names without a description stay.
std::string CodecTitle(const std::string& codecName) {
    const std::size_t open = codecName.find('(');
    // An empty name returns here, since find gives npos, before back() is read.
    if (open == std::string::npos || codecName.back() != ')') {
        return codecName;
    }
    // The text between the first '(' and the final ')': "mp3float(MP3 (MPEG audio layer 3))" gives
    // "MP3 (MPEG audio layer 3)".
    std::string title = codecName.substr(open + 1, codecName.size() - open - 2);
    // Cut at the first " (" and then at the first " / ": "MP3 (MPEG…)" becomes "MP3", "H.264 / AVC
    // / …" becomes "H.264". The at > 0 test stops a cut that would leave nothing.
    for (const char* cut : {" (", " / "}) {
        if (const std::size_t at = title.find(cut); at != std::string::npos && at > 0) {
            title.erase(at);
        }
    }
    return title;
}

}  // namespace

InputItem DescribeInput(TAVProbe& probe, const std::string& fileName, bool thumbnail) {
    InputItem item;
    item.FileFullName = fileName;
    TFileStreamInfo file;
    TVideoStreamInfo video;
    TAudioStreamInfo audio;
    // A song's cover is its picture on the tile; the song is described as the sound it is.
    const int videoIndex = probe.VideoStreamIndex();
    // A video stream marked as an attached picture is cover art, not video.
    const bool cover = videoIndex >= 0 && (probe.Context()->streams[videoIndex]->disposition &
                                           AV_DISPOSITION_ATTACHED_PIC) != 0;
    const bool hasVideo = videoIndex >= 0 && !cover;
    // Cover art is still taken as the thumbnail, so a song with a cover shows its picture instead
    // of the audio icon.
    if (videoIndex >= 0 && thumbnail) {
        TakeThumbnail(probe, item.Thumbnail);
    }
    item.AudioIcon = !hasVideo && item.Thumbnail.Empty();
    probe.GetFileStreamInfo(file);
    if (hasVideo) {
        // For files without real video the video info stays as constructed, and the video columns
        // below take those values.
        probe.GetVideoStreamInfo(probe.VideoStreamIndex(), video);
    }
    if (probe.AudioStreamIndex() >= 0) {
        probe.GetAudioStreamInfo(probe.AudioStreamIndex(), audio);
    }
    // -1 is the probe's mark for an unknown duration.
    item.Duration = "Duration: " + (file.Duration == -1 ? std::string("Duration is not preseted")
                                                        : FormatMicroseconds(file.Duration));
    if (hasVideo) {
        item.BitRate = "Bit rate: " + StreamBitRateText(video.BitRate, file.BitRate);
        item.Dimension =
            Format("Dimension: %d x %d, ", video.Width, video.Height) + CodecTitle(video.CodecName);
    } else {
        item.BitRate = "Audio Bit rate: " + StreamBitRateText(audio.BitRate, file.BitRate);
        item.Dimension = "Audio Codec: " + CodecTitle(audio.CodecName);
    }
    // Whole mebibytes, truncated: 13,500,000 bytes give "12 M".
    item.FileSize = Format("File size: %lld M", static_cast<long long>(probe.FileSize() / 1048576));
    item.VideoEncoder = "Video encoder: " + video.CodecName;
    item.AudioChannels = "Channels: " + std::to_string(audio.Channels);
    item.AudioSampleRate = "Sample rate: " + std::to_string(audio.SampleRate) + " Hz";
    item.AudioBitrate = "Bit rate: " + BitRateText(audio.BitRate);
    item.AudioEncoder = "Audio encoder: " + audio.CodecName;
    // A stream without a rate denominator has no rate to show.
    item.FrameRate = video.FrameRateDen > 0
                         ? Format("Frame rate: %.2f",
                                  static_cast<double>(video.FrameRateNum) / video.FrameRateDen)
                         : std::string("Frame rate: N/A");
    item.RealDuration = file.Duration == -1 ? 0 : file.Duration;
    item.Width = video.Width;
    item.Height = video.Height;
    item.AspectRatio = video.DisplayAspectRatio;
    return item;
}

std::string ShortenPath(const std::string& path,
                        const std::function<bool(const std::string&)>& fits) {
    if (fits(path)) {
        return path;
    }
    const std::string name = ExtractFileName(path);
    std::string folders = ExtractFilePath(path);
    const std::string root = folders.starts_with("/") ? "/" : "";
    folders.erase(0, root.size());
    // Drop folders from the front one at a time.
    while (!folders.empty()) {
        const std::size_t next = folders.find('/');
        // Drop the first folder together with its slash. With root "/" and folders "a/b/c/", the
        // tries are "/.../b/c/" plus name, then "/.../c/" plus name.
        folders.erase(0, next == std::string::npos ? folders.size() : next + 1);
        const std::string candidate = root + ".../" + folders + name;
        // An emptied folder part is not tried here; the ".../" form below covers it.
        if (!folders.empty() && fits(candidate)) {
            return candidate;
        }
    }
    const std::string shortest = ".../" + name;
    // The bare name is returned even when it does not fit.
    return fits(shortest) ? shortest : name;
}

std::vector<std::string> InputList::AddFiles(TAVProbe& probe, const std::vector<std::string>& names,
                                             const std::function<void(const std::string&)>& log,
                                             bool thumbnails) {
    std::vector<std::string> failed;
    for (const std::string& name : names) {
        // A file that fails to load adds no row, and the rest go on.
        if (!probe.LoadFile(name)) {
            log("File load error: " + probe.LastErrorMessage());
            failed.push_back(probe.LastErrorMessage());
            continue;
        }
        m_items.push_back(DescribeInput(probe, name, thumbnails));
        // The probe is closed after each file so that the same probe can load the next one.
        probe.Close();
    }
    return failed;
}

// These rows keep every other field at its default: empty texts, Width -1, no thumbnail.
void InputList::AddNames(const std::vector<std::string>& names) {
    for (const std::string& name : names) {
        InputItem item;
        item.FileFullName = name;
        m_items.push_back(std::move(item));
    }
}

void InputList::AddDvdTitle(const DvdTitleChoice& choice) {
    const dvd::DvdRowTexts texts = dvd::DvdRowCaption(choice);
    InputItem item;
    // The title's numbers fill the columns as decimal text; the whole choice is kept in Dvd as
    // well.
    item.FileFullName = std::to_string(choice.TitleIndex);
    item.Duration = texts.Duration;
    item.BitRate = texts.BitRate;
    item.Dimension = texts.Dimension;
    item.FileSize = std::to_string(choice.ChapterFrom);
    item.VideoEncoder = std::to_string(choice.ChapterTo);
    item.AudioChannels = std::to_string(choice.AudioId);
    item.AudioSampleRate = std::to_string(choice.SubtitleId);
    item.AudioBitrate = std::to_string(choice.Mode);
    item.AudioEncoder = choice.Deinterlace ? "True" : "False";
    item.FrameRate = choice.Root;
    item.RealDuration = 0;
    item.Width = 1;
    item.Dvd = choice;
    m_items.push_back(std::move(item));
}

void InputList::Select(int index) {
    // An index outside the list clears the selection to -1.
    m_selected = index >= 0 && index < Count() ? index : -1;
}

void InputList::MarkConverted(std::size_t row, std::string output) {
    // Rows past the end are ignored.
    if (row < m_items.size()) {
        m_items[row].ConvertedTo = std::move(output);
    }
}

void InputList::DeleteSelected() {
    if (m_selected < 0) {
        return;
    }
    m_items.erase(m_items.begin() + m_selected);
    // The same index now points at the row after the deleted one, or at the new last row: deleting
    // index 4 of 5 rows selects index 3.
    m_selected = m_items.empty() ? -1 : std::min(m_selected, Count() - 1);
}

void InputList::Clear() {
    m_items.clear();
    m_selected = -1;
}

void InputList::MoveUp() {
    if (CanMoveUp()) {
        Move(m_selected, m_selected - 1);
    }
}

void InputList::MoveDown() {
    if (CanMoveDown()) {
        Move(m_selected, m_selected + 1);
    }
}

void InputList::Move(int from, int to) {
    if (from < 0 || from >= Count() || to < 0 || to >= Count() || from == to) {
        return;
    }
    // Erase, then insert at `to` in the shortened list, puts the row exactly at `to`: moving 0 to
    // 2 in [A,B,C] gives [B,C,A].
    InputItem item = std::move(m_items[static_cast<std::size_t>(from)]);
    m_items.erase(m_items.begin() + from);
    m_items.insert(m_items.begin() + to, std::move(item));
    m_selected = to;
}

}  // namespace mw
