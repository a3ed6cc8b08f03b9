/*
 * Implements the plug-in's C entry points on top of libdvdread; the reader process loads it and
 * calls these functions. DVDEnumTitle opens a root and reads its title table into the single
 * global Disc. Later title and chapter calls give an index into that table: the title's set is
 * opened on demand, and only the most recent one is cached. DVDGetTitle fills a title record and
 * checks the start of the title's video for scrambled packs. The chapter calls hand off to the
 * ChapterStream. Failures record a problem code and a message, which DVDGetTitleError returns.
 */
#include <dvdread/dvd_reader.h>
#include <dvdread/ifo_read.h>
#include <dvdread/version.h>

#include <algorithm>
#include <cctype>
#include <cstdarg>
#include <cstdio>
#include <cstring>
#include <filesystem>
#include <string>
#include <vector>

#include "ChapterStream.h"
#include "DvdReadPtr.h"
#include "PlugInApi.h"
#include "Scrambling.h"
#include "TitleInfo.h"
#include "TitleTable.h"
#include "dvd/TitleProblem.h"

namespace {

using namespace mw::dvd;

// How much of a title's start is looked at for scrambled packs.
constexpr int kCheckedBlocks = 16;

// The library's own messages would only reach the terminal of whoever started the reader.
void Quiet(void*, dvd_logger_level_t, const char*, va_list) {}
// The only logging callback handed to DVDOpen2, so library messages are dropped.
const dvd_logger_cb kQuietLogger = {Quiet};

// The root last enumerated: the disc, its title table and the title set read last.
struct Disc {
    // Owns the open disc; the title set and the chapter stream are opened from it.
    DvdReaderPtr Reader;
    std::vector<title_info_t> Titles;
    // 0 means no title set is open; otherwise it names the set held in TitleSet.
    int TitleSetNumber = 0;
    IfoPtr TitleSet;

    ChapterStream Chapters;

    void Close() {
        // The stream and the title set are released before the reader they were opened from.
        Chapters.Close();
        TitleSet.reset();
        TitleSetNumber = 0;
        Titles.clear();
        Reader.reset();
    }
};

Disc g_disc;
TitleProblem g_problem = TitleProblem::None;
std::string g_error;

// Returns 0 so that entry points can fail with return Fail(...).
std::int32_t Fail(TitleProblem problem, std::string text) {
    g_problem = problem;
    g_error = std::move(text);
    return 0;
}

std::string TitleSetFile(int number, int part) {
    char name[32];
    // Part 0 names the IFO, other parts a VOB: (3, 0) gives "VTS_03_0.IFO" and (3, 1) gives
    // "VTS_03_1.VOB".
    std::snprintf(name, sizeof name, "VTS_%02d_%d.%s", number, part, part == 0 ? "IFO" : "VOB");
    return name;
}

const ifo_handle_t* OpenTitleSet(int number) {
    // Reopens only when the number changes. The chapter stream is closed first because it may be
    // reading the set being replaced, and a failed open leaves number 0, so the next call tries
    // again.
    if (g_disc.TitleSetNumber != number) {
        g_disc.Chapters.Close();
        g_disc.TitleSet.reset();
        g_disc.TitleSet.reset(ifoOpen(g_disc.Reader.get(), number));
        g_disc.TitleSetNumber = g_disc.TitleSet ? number : 0;
    }
    return g_disc.TitleSet.get();
}

// The start of a call about one title: clears the last problem, then gives the title of the
// disc read last, with its title set opened into titleSet; nullptr with the problem recorded
// when there is no answer to fill, no such title, or its title set cannot be read.
const title_info_t* OpenTitle(std::int32_t index, const void* answer,
                              const ifo_handle_t*& titleSet) {
    g_problem = TitleProblem::None;
    g_error.clear();
    // A null answer buffer is reported the same way as an index outside the table.
    if (answer == nullptr || index < 0 || static_cast<std::size_t>(index) >= g_disc.Titles.size()) {
        Fail(TitleProblem::Unreadable, "there is no such title");
        return nullptr;
    }
    const title_info_t& title = g_disc.Titles[static_cast<std::size_t>(index)];
    // Title set 0 would be the video manager itself.
    titleSet = title.title_set_nr == 0 ? nullptr : OpenTitleSet(title.title_set_nr);
    if (titleSet == nullptr) {
        Fail(TitleProblem::Unreadable, TitleSetFile(title.title_set_nr, 0) + " cannot be read");
        return nullptr;
    }
    return &title;
}

enum class Scrambled { No, Yes, Unreadable };

// Reads up to kCheckedBlocks blocks from the title's first sector. Only the blocks actually
// returned are inspected, so a short read can still answer No, and a read of 0 or less answers
// Unreadable.
Scrambled CheckScrambling(int titleSet, std::uint32_t firstSector) {
    const DvdFilePtr file(DVDOpenFile(g_disc.Reader.get(), titleSet, DVD_READ_TITLE_VOBS));
    if (!file) {
        return Scrambled::Unreadable;
    }
    std::vector<unsigned char> blocks(kCheckedBlocks * kDvdBlockSize);
    const ssize_t read =
        DVDReadBlocks(file.get(), static_cast<int>(firstSector), kCheckedBlocks, blocks.data());
    if (read <= 0) {
        return Scrambled::Unreadable;
    }
    for (ssize_t block = 0; block < read; ++block) {
        if (PackIsScrambled(blocks.data() + block * kDvdBlockSize, kDvdBlockSize)) {
            return Scrambled::Yes;
        }
    }
    return Scrambled::No;
}

// The library opens a disc's files by name and would wait for ever on a FIFO, a socket or
// a character device. Only a block device, an image file, or a folder whose disc files are
// regular files is read.
bool ReadableLayout(const char* root) {
    namespace fs = std::filesystem;
    std::error_code error;
    const fs::file_status status = fs::status(root, error);
    // An error in reading the status refuses the root. A block device or a regular image file is
    // accepted without looking further.
    if (error || fs::is_block_file(status) || fs::is_regular_file(status)) {
        return !error;
    }
    if (!fs::is_directory(status)) {
        return false;
    }
    // Checks the root and both spellings of VIDEO_TS. The error code keeps a missing folder from
    // throwing: it simply yields no entries.
    for (const fs::path& folder :
         {fs::path(root), fs::path(root) / "VIDEO_TS", fs::path(root) / "video_ts"}) {
        for (const fs::directory_entry& entry : fs::directory_iterator(folder, error)) {
            std::string extension = entry.path().extension().string();
            // Upper-casing the extension makes "vts_01_0.ifo" count as a disc file.
            std::transform(extension.begin(), extension.end(), extension.begin(),
                           [](unsigned char c) { return static_cast<char>(std::toupper(c)); });
            const bool discFile = extension == ".IFO" || extension == ".BUP" || extension == ".VOB";
            if (discFile && !fs::is_regular_file(entry.status(error))) {
                return false;
            }
        }
    }
    return true;
}

}  // namespace

extern "C" {

// Ignores its argument and always reports success.
__attribute__((visibility("default"))) std::int32_t DVDInitialize(const char*) {
    return 1;
}

__attribute__((visibility("default"))) std::int32_t DVDEnumTitle(const char* root) {
    // The previous disc is closed first, so a failed enumeration leaves no disc open and later
    // title calls fail with "there is no such title".
    g_disc.Close();
    if (root == nullptr || *root == '\0' || !ReadableLayout(root)) {
        return 0;
    }
    g_disc.Reader.reset(DVDOpen2(nullptr, &kQuietLogger, root));
    if (!g_disc.Reader) {
        return 0;
    }
    g_disc.Titles = ReadTitleTable(g_disc.Reader.get());
    if (g_disc.Titles.empty()) {
        g_disc.Close();
        return 0;
    }
    return static_cast<std::int32_t>(g_disc.Titles.size());
}

__attribute__((visibility("default"))) std::int32_t DVDGetTitle(std::int32_t index, void* record) {
    const ifo_handle_t* titleSet = nullptr;
    const title_info_t* found = OpenTitle(index, record, titleSet);
    if (found == nullptr) {
        return 0;
    }
    const title_info_t& title = *found;
    TDVDTitle filled{};
    TitleStart start;
    std::string error;
    // FillTitleRecord also provides the first sector that the scrambling check starts from, so the
    // check can only follow it.
    if (!FillTitleRecord(title, *titleSet, filled, start, error)) {
        return Fail(TitleProblem::Unreadable, TitleSetFile(title.title_set_nr, 0) + ": " + error);
    }
    switch (CheckScrambling(title.title_set_nr, start.FirstSector)) {
        case Scrambled::Yes:
            return Fail(TitleProblem::Encrypted, "the title is encrypted (CSS)");
        case Scrambled::Unreadable:
            return Fail(
                TitleProblem::Unreadable,
                "the title's video (" + TitleSetFile(title.title_set_nr, 1) + ") cannot be read");
        case Scrambled::No:
            break;
    }
    // The caller's record is written only on full success; any failure above leaves it untouched.
    std::memcpy(record, &filled, sizeof filled);
    return 1;
}

// Accepts no parameter and always returns 0.
__attribute__((visibility("default"))) std::int32_t DVDSetParam(std::int32_t, std::int32_t) {
    return 0;
}

__attribute__((visibility("default"))) std::int32_t DVDGetLibVersion() {
    return DVDREAD_VERSION;
}

// Copies the message truncated to size - 1 characters plus a terminator (size 8 gives "there i"
// for "there is no such title") and returns the problem code.
__attribute__((visibility("default"))) std::int32_t DVDGetTitleError(char* text,
                                                                     std::int32_t size) {
    if (text != nullptr && size > 0) {
        std::snprintf(text, static_cast<std::size_t>(size), "%s", g_error.c_str());
    }
    return static_cast<std::int32_t>(g_problem);
}

__attribute__((visibility("default"))) std::int32_t DVDOpenChapters(std::int32_t index,
                                                                    std::int32_t from,
                                                                    std::int32_t to, void* info) {
    // The old stream is closed before any check, so a failed open leaves none open.
    g_disc.Chapters.Close();
    const ifo_handle_t* titleSet = nullptr;
    const title_info_t* found = OpenTitle(index, info, titleSet);
    if (found == nullptr) {
        return 0;
    }
    const title_info_t& title = *found;
    TDVDChapterStream opened{};
    std::string error;
    if (!g_disc.Chapters.Open(g_disc.Reader.get(), title, *titleSet, from, to, opened, error)) {
        return Fail(TitleProblem::Unreadable, error);
    }
    std::memcpy(info, &opened, sizeof opened);
    return 1;
}

__attribute__((visibility("default"))) std::int32_t DVDReadChapters(std::int32_t first,
                                                                    std::int32_t count,
                                                                    void* buffer) {
    // A negative first would wrap around when cast to unsigned, so it is refused.
    if (first < 0 || buffer == nullptr) {
        return -1;
    }
    return g_disc.Chapters.Read(static_cast<std::uint32_t>(first), count,
                                static_cast<unsigned char*>(buffer));
}

__attribute__((visibility("default"))) std::int32_t DVDGetChapterWindows(void* windows,
                                                                         std::int32_t count) {
    // Returns the full window count even when fewer are copied: with 5 windows open and count 3,
    // three are copied and 5 is returned, and count 0 just asks for the number.
    const std::vector<TDVDStreamWindow>& open = g_disc.Chapters.Windows();
    const std::size_t copied = std::min(open.size(), static_cast<std::size_t>(std::max(count, 0)));
    if (windows != nullptr && copied > 0) {
        std::memcpy(windows, open.data(), copied * sizeof(TDVDStreamWindow));
    }
    return static_cast<std::int32_t>(open.size());
}

__attribute__((visibility("default"))) std::int32_t DVDCloseChapters() {
    g_disc.Chapters.Close();
    return 1;
}
}
