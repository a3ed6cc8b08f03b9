/*
 * Opens a chosen DVD title through the reader plug-in and serves its chosen chapters as one
 * seekable byte stream. DvdTitleSource::Open loads the plug-in, checks the title index, reads the
 * title record and opens the chapter range, then hands the plug-in to a DvdChapterStream that owns
 * it from then on. The stream copies out of one buffer of up to 128 sectors and fetches again
 * whenever the read position leaves it. It also maps the chosen audio and subtitle ids to demuxer
 * ids, turns the subtitle palette into RGB and times the chosen chapters from the title's table.
 */
#include "DvdTitleSource.h"

#include <algorithm>
#include <cmath>
#include <cstring>
#include <vector>

#include "core/UtilFuncs.h"
#include "dvd/DVDPlugIn.h"
#include "dvd/DvdTitles.h"

namespace mw {

namespace {

// Ids in this range are shifted by 0x100 in DemuxerStreamId; all others pass as they are.
constexpr int kMpegAudioFirst = 0xC0;
constexpr int kMpegAudioLast = 0xDF;
// Sectors fetched from the reader at once.
constexpr int kChunkSectors = 128;

class DvdChapterStream final : public SourceStream {
public:
    DvdChapterStream(std::unique_ptr<dvd::DVDPlugIn> plugIn, const dvd::TDVDChapterStream& info,
                     std::vector<dvd::TDVDStreamWindow> windows, const DvdTitleChoice& choice,
                     std::vector<SourceChapter> chapters)
        : m_plugIn(std::move(plugIn)),
          m_info(info),
          m_windows(std::move(windows)),
          m_choice(choice),
          m_chapters(std::move(chapters)),
          m_chunk(static_cast<std::size_t>(kChunkSectors) * dvd::kSectorSize) {}

    // Returns the bytes copied, 0 at the end of the stream, and -1 only when the first fetch of a
    // call fails. A failure after some bytes were copied returns those bytes, and the next call
    // meets the failure again. A fetch starts at the sector holding the position, so the offset
    // into the chunk is always below one sector, and a short read just causes another fetch.
    int Read(std::uint8_t* data, int size) override {
        const std::int64_t end = Size();
        int done = 0;
        while (done < size && m_position < end) {
            if (m_position < m_chunkStart || m_position >= m_chunkStart + m_chunkBytes) {
                if (!Fetch(m_position / dvd::kSectorSize)) {
                    return done > 0 ? done : -1;
                }
            }
            const std::int64_t offset = m_position - m_chunkStart;
            const int count =
                static_cast<int>(std::min<std::int64_t>(size - done, m_chunkBytes - offset));
            std::memcpy(data + done, m_chunk.data() + offset, static_cast<std::size_t>(count));
            done += count;
            m_position += count;
        }
        return done;
    }

    // Only moves the position; the position may equal Size(), where Read then returns 0, and the
    // next Read fetches only if the position lies outside the buffered chunk.
    bool Seek(std::int64_t position) override {
        if (position < 0 || position > Size()) {
            return false;
        }
        m_position = position;
        return true;
    }

    std::int64_t Size() const override {
        return std::int64_t{m_info.SectorCount} * dvd::kSectorSize;
    }

    std::int64_t DurationUs() const override { return std::llround(m_info.Length * 1e6); }

    // An id of 0 means no audio track is kept or no subtitle is burned in; the palette is filled
    // only when a subtitle is chosen.
    SourceStreams Streams() const override {
        SourceStreams streams;
        streams.AudioId =
            m_choice.AudioId == 0 ? SourceStreams::kNone : DemuxerStreamId(m_choice.AudioId);
        if (m_choice.SubtitleId != 0) {
            streams.BurnSubtitleId = DemuxerStreamId(m_choice.SubtitleId);
            for (const std::uint32_t colour : m_info.Palette) {
                streams.SubtitlePalette.push_back(PaletteRgb(colour));
            }
        }
        return streams;
    }

    // Each window's byte end is exclusive (first sector plus sector count), and its times turn
    // from seconds into rounded microseconds.
    std::vector<SourceWindow> Windows() const override {
        std::vector<SourceWindow> windows;
        const auto us = [](double seconds) {
            return static_cast<std::int64_t>(std::llround(seconds * 1e6));
        };
        for (const dvd::TDVDStreamWindow& window : m_windows) {
            windows.push_back(
                {std::int64_t{window.FirstSector} * dvd::kSectorSize,
                 (std::int64_t{window.FirstSector} + window.SectorCount) * dvd::kSectorSize,
                 us(window.Start), us(window.End)});
        }
        return windows;
    }

    std::string LastError() const override { return m_error; }

    std::vector<SourceChapter> Chapters() const override { return m_chapters; }

private:
    // Asks for kChunkSectors sectors, and the reader may return fewer; zero or fewer is a failure
    // that keeps the old chunk and sets the text LastError returns.
    bool Fetch(std::int64_t sector) {
        const int read = m_plugIn->DVDReadChapters(static_cast<std::uint32_t>(sector),
                                                   kChunkSectors, m_chunk.data());
        if (read <= 0) {
            m_error = "the DVD could not be read at sector " + std::to_string(sector);
            return false;
        }
        m_chunkStart = sector * dvd::kSectorSize;
        m_chunkBytes = std::int64_t{read} * dvd::kSectorSize;
        return true;
    }

    std::unique_ptr<dvd::DVDPlugIn> m_plugIn;
    dvd::TDVDChapterStream m_info;
    std::vector<dvd::TDVDStreamWindow> m_windows;
    DvdTitleChoice m_choice;
    std::vector<SourceChapter> m_chapters;
    std::vector<char> m_chunk;
    std::int64_t m_chunkStart = 0;
    std::int64_t m_chunkBytes = 0;
    std::int64_t m_position = 0;
    std::string m_error;
};

// The chosen chapters of a title, timed from the start of the first one, as the title's
// table gives their lengths (for as many chapters as it keeps lengths of).
std::vector<SourceChapter> ChosenChapters(const dvd::TDVDTitle& title, int from, int to) {
    std::vector<SourceChapter> chapters;
    // The last chapter is capped by the title's chapter count and by the table's size, and a
    // negative start becomes 0. The loop stops at the first length that is not positive (NaN
    // included) or is over a day, so later chapters are dropped. With lengths 60.5 and 30 the
    // chapters are [0, 60500000) and [60500000, 90500000).
    const int last = std::min({to, title.ChapterCount - 1, dvd::kMaxChapters - 1});
    std::int64_t start = 0;
    for (int c = std::max(from, 0); c <= last; ++c) {
        const double length = title.Chapters[c];
        if (!(length > 0.0) || length > 86400.0) {
            break;
        }
        const std::int64_t end = start + std::llround(length * 1e6);
        chapters.push_back({start, end, "Chapter " + std::to_string(c + 1)});
        start = end;
    }
    return chapters;
}

}  // namespace

int DemuxerStreamId(int dvdStreamId) {
    // For example 0xC0 becomes 0x1C0.
    return dvdStreamId >= kMpegAudioFirst && dvdStreamId <= kMpegAudioLast ? 0x100 + dvdStreamId
                                                                           : dvdStreamId;
}

// Y is taken from bits 16 to 23, Cr from 8 to 15 and Cb from 0 to 7, and the result is packed as
// R<<16 | G<<8 | B. Adding 0.5 before the clamp rounds. Y=235 with Cr=Cb=128 gives luma 254.9,
// which becomes 255 in each channel, so 0xFFFFFF; Y=16 gives 0.
std::uint32_t PaletteRgb(std::uint32_t yCrCb) {
    const double y = (yCrCb >> 16) & 0xFF;
    const double cr = static_cast<double>((yCrCb >> 8) & 0xFF) - 128.0;
    const double cb = static_cast<double>(yCrCb & 0xFF) - 128.0;
    const auto channel = [](double value) {
        return static_cast<std::uint32_t>(std::clamp(value + 0.5, 0.0, 255.0));
    };
    // Studio-range BT.601.
    const double luma = 1.164 * (y - 16.0);
    return channel(luma + 1.596 * cr) << 16 | channel(luma - 0.392 * cb - 0.813 * cr) << 8 |
           channel(luma + 2.017 * cb);
}

DvdTitleSource::DvdTitleSource(std::string programDir, DvdTitleChoice choice)
    : m_programDir(std::move(programDir)), m_choice(std::move(choice)) {}

std::string DvdTitleSource::Name() const {
    return WithTrailingBackslash(m_choice.Root) + "Title" + std::to_string(m_choice.TitleIndex + 1);
}

// Each step needs the one before it: the enumerated count range-checks the index before the title
// is read. Every failure sets the error text and returns null, and the plug-in is then destroyed
// with the function's pointer.
std::unique_ptr<SourceStream> DvdTitleSource::Open(std::string& error) const {
    auto plugIn = std::make_unique<dvd::DVDPlugIn>(m_programDir);
    if (!plugIn->Load()) {
        error = plugIn->LastErrorMessage();
        return nullptr;
    }
    const int titles = plugIn->DVDEnumTitle(m_choice.Root);
    if (titles <= 0) {
        error = dvd::kNoTitlesMessage;
        return nullptr;
    }
    if (m_choice.TitleIndex < 0 || m_choice.TitleIndex >= titles) {
        error = "the DVD has no title " + std::to_string(m_choice.TitleIndex + 1);
        return nullptr;
    }
    dvd::TDVDTitle record;
    if (!plugIn->DVDGetTitle(m_choice.TitleIndex, record)) {
        error = plugIn->LastTitleProblem() == dvd::TitleProblem::Encrypted
                    ? std::string(dvd::kEncryptedMessage)
                    : "Title #" + std::to_string(m_choice.TitleIndex + 1) +
                          " is invalid: " + plugIn->LastTitleError();
        return nullptr;
    }
    dvd::TDVDChapterStream info;
    if (!plugIn->DVDOpenChapters(m_choice.TitleIndex, m_choice.ChapterFrom, m_choice.ChapterTo,
                                 info)) {
        error = plugIn->LastTitleError();
        return nullptr;
    }
    // The windows are read after the chapters are opened, before the plug-in moves into the
    // stream.
    std::vector<dvd::TDVDStreamWindow> windows = plugIn->DVDGetChapterWindows();
    return std::make_unique<DvdChapterStream>(
        std::move(plugIn), info, std::move(windows), m_choice,
        ChosenChapters(record, m_choice.ChapterFrom, m_choice.ChapterTo));
}

}  // namespace mw
