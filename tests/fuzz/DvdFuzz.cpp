// A DVD folder as the reader process reads it through the plug-in: the title table, each
// title's record from its title set's IFO, and the start of each title's chapters.
//
// The input is the folder's files one after another, each file's bytes ended by kSeparator,
// in the order of kFiles; missing files stay missing.
//
// The disc library itself crashes on some damaged IFO files; the program meets that in its
// reader process, which is there for it. Each disc is first read in a child process, and a
// disc that crashes the library there is left alone, so that the fuzzing goes on into the
// plug-in's own code.
#include <array>
#include <filesystem>
#include <string>
#include <string_view>
#include <vector>

#include "FuzzFiles.h"
#include "LibraryFault.h"
#include "dvd/ChapterStreamInfo.h"
#include "dvd/TitleRecord.h"
#include "dvd/plugin/PlugInApi.h"

namespace {

constexpr std::string_view kSeparator = "MW-DVD-FILE";
constexpr std::array<std::string_view, 5> kFiles = {"VIDEO_TS.IFO", "VTS_01_0.IFO", "VTS_01_1.VOB",
                                                    "VTS_02_0.IFO", "VTS_02_1.VOB"};
// Enough titles and sectors to reach every path of the reader without long runs.
constexpr int kMaxTitles = 8;
constexpr int kReadSectors = 16;
constexpr int kReads = 2;

std::string WriteDisc(std::string_view input) {
    mw::fuzz::ClearScratch();
    const std::string root = mw::fuzz::ScratchFile("disc");
    std::filesystem::create_directories(root + "/VIDEO_TS");
    for (const std::string_view name : kFiles) {
        if (input.empty()) {
            break;
        }
        const std::size_t end = input.find(kSeparator);
        mw::fuzz::WriteFile(root + "/VIDEO_TS/" + std::string(name), input.substr(0, end));
        input.remove_prefix(end == std::string_view::npos ? input.size() : end + kSeparator.size());
    }
    return root;
}

void ReadTitle(int index) {
    mw::dvd::TDVDTitle record{};
    char error[256];
    if (DVDGetTitle(index, &record) == 0) {
        DVDGetTitleError(error, sizeof error);
        return;
    }
    mw::dvd::TDVDChapterStream info{};
    if (DVDOpenChapters(index, 0, record.ChapterCount - 1, &info) == 0) {
        DVDGetTitleError(error, sizeof error);
        return;
    }
    std::vector<char> sectors(static_cast<std::size_t>(kReadSectors) * mw::dvd::kSectorSize);
    for (int read = 0; read < kReads; ++read) {
        if (DVDReadChapters(read * kReadSectors, kReadSectors, sectors.data()) <= 0) {
            break;
        }
    }
    std::array<mw::dvd::TDVDStreamWindow, 64> windows{};
    DVDGetChapterWindows(windows.data(), static_cast<std::int32_t>(windows.size()));
    DVDCloseChapters();
}

}  // namespace

extern "C" int LLVMFuzzerInitialize(int*, char***) {
    DVDInitialize("");
    return 0;
}

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
    const std::string root = WriteDisc(mw::fuzz::Bytes(data, size));
    const auto readDisc = [&root] {
        const int titles = DVDEnumTitle(root.c_str());
        for (int index = 0; index < titles && index < kMaxTitles; ++index) {
            ReadTitle(index);
        }
    };
    if (!mw::fuzz::FaultsInLibrary(readDisc, "libdvdread")) {
        readDisc();
    }
    return 0;
}
