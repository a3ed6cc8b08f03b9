/*
 * Adds the convert command: its options fill a shared ConvertValues, and its run checks them,
 * builds a ConversionRequest and hands it to RunConversion. Numbers arrive as text and are parsed
 * with ParseIniInteger, so a bad value gets this command's own message and usage line. The DVD
 * options are treated as a group. When any of them is given, the run parses all of them and picks
 * the title before anything is converted.
 */
#include <algorithm>
#include <cstdio>
#include <filesystem>
#include <memory>
#include <optional>
#include <string>
#include <thread>
#include <vector>

#include "Commands.h"
#include "ConversionRun.h"
#include "DvdChoice.h"
#include "Interrupt.h"
#include "core/Ini.h"
#include "core/UserFolder.h"
#include "core/UtilFuncs.h"

namespace mw::cli {

namespace {

constexpr const char* kUsage =
    "convert --format NAME [--preset N] [--out DIR] [--join] [--jobs N] [--audio-track N] "
    "[--always-encode] [--target-size MB] "
    "[--dvd ROOT --title N [--chapters A-B] [--audio ID] [--subtitle ID] [--deinterlace]] [--] "
    "FILE...";

// Values the parser fills in; the numeric ones are kept as text with text defaults and parsed only
// in RunConvert.
struct ConvertValues {
    std::string Format;
    std::optional<std::string> Preset;
    std::string Folder;
    bool Join = false;
    std::string Jobs = "1";
    std::string AudioTrack = "0";
    bool AlwaysEncode = false;
    std::string TargetSize = "0";
    std::vector<std::string> Files;
    DvdOptions Dvd;
    bool DvdGiven = false;
};

int RunConvert(const ConvertValues& values) {
    // A stop asked for at any time is honoured: nothing is written before this point.
    InterruptRequest interrupt;
    ConversionRequest request;
    // Format and preset are checked first; a problem there returns before jobs, tracks or sizes
    // are looked at.
    const std::string problem = ChooseFormat(values.Format, values.Preset, request);
    if (!problem.empty()) {
        return UsageError(kUsage, problem);
    }
    const std::optional<int> jobCount = ParseIniInteger(values.Jobs);
    if (!jobCount || *jobCount < 0) {
        return UsageError(kUsage, "--jobs takes a number of tasks (0: one per core)");
    }
    // A value of 0 means one task per core; hardware_concurrency may report 0, so at least 1 is
    // used. On an 8-core machine, --jobs 0 gives 8.
    const int jobs = *jobCount == 0
                         ? static_cast<int>(std::max(1u, std::thread::hardware_concurrency()))
                         : *jobCount;
    const std::optional<int> audioTrack = ParseIniInteger(values.AudioTrack);
    if (!audioTrack || *audioTrack < 0) {
        return UsageError(kUsage, "--audio-track takes a track number from 1 (0: the default)");
    }
    request.Tracks.Audio = *audioTrack;
    const std::optional<int> targetSize = ParseIniInteger(values.TargetSize);
    if (!targetSize || *targetSize < 0) {
        return UsageError(kUsage, "--target-size takes a size in MB of 1,000,000 bytes (0: any)");
    }
    request.TargetSizeMB = *targetSize;
    // Set only when some DVD option was given and all of them parsed.
    std::optional<DvdNumbers> dvdNumbers;
    if (values.DvdGiven) {
        std::string dvdProblem;
        dvdNumbers = ParseDvdOptions(values.Dvd, dvdProblem);
        if (!dvdNumbers) {
            return UsageError(kUsage, dvdProblem);
        }
    } else if (values.Files.empty()) {
        return UsageError(kUsage, "FILE or --dvd is needed");
    }
    if (dvdNumbers) {
        DvdTitleChoice title;
        std::string message;
        // A title that cannot be chosen counts as a failed run, not a usage error, so the exit
        // status is kExitFailed and no usage line is printed.
        if (!ChooseDvdTitle(ProgramDir(), values.Dvd.Root, *dvdNumbers, values.Dvd.Deinterlace,
                            title, message)) {
            std::fprintf(stderr, "mediawizard-cli: %s\n", message.c_str());
            return kExitFailed;
        }
        request.DvdTitle = title;
    }
    // Without --out, files are written to the folder the command runs in; a given folder goes
    // through ExpandHomeFolder first.
    request.Folder = values.Folder.empty() ? std::filesystem::current_path().string()
                                           : ExpandHomeFolder(values.Folder);
    request.Files = values.Files;
    request.Join = values.Join;
    request.Jobs = jobs;
    request.AlwaysEncode = values.AlwaysEncode;
    return RunConversion(request, interrupt);
}

}  // namespace

CommandRun AddConvertCommand(CLI::App& program) {
    CLI::App& command = AddCommand(program, "convert", kUsage,
                                   "A conversion run as the wizard makes it, with its summary.");
    // Shared by the options, which write into it while parsing, and by the returned run, which is
    // called after this function has returned.
    auto values = std::make_shared<ConvertValues>();
    command.add_option("--format", values->Format, "the output format (see 'formats')")
        ->type_name("NAME")
        ->required();
    command.add_option("--preset", values->Preset, "the preset row (default: the format's own)")
        ->type_name("N");
    command.add_option("--out", values->Folder, "the output folder (default: the current one)")
        ->type_name("DIR");
    command.add_flag("--join", values->Join, "join every file into one output");
    command.add_option("--jobs", values->Jobs, "tasks converting side by side (0: one per core)")
        ->type_name("N")
        ->capture_default_str();
    command
        .add_option("--audio-track", values->AudioTrack,
                    "the sound track kept where the format keeps one, from 1 (0: the default)")
        ->type_name("N");
    command.add_flag("--always-encode", values->AlwaysEncode,
                     "encode streams that already suit the row instead of copying them");
    command
        .add_option("--target-size", values->TargetSize,
                    "the size each video file aims at, at most, in MB of 1,000,000 bytes")
        ->type_name("MB");
    DvdOptions& dvd = values->Dvd;
    command
        .add_option("--dvd", dvd.Root, "a DVD root (folder, image or drive): its title comes first")
        ->type_name("ROOT");
    command.add_option("--title", dvd.Title, "the DVD title, numbered from 1")->type_name("N");
    command.add_option("--chapters", dvd.Chapters, "the chapters (default: all)")->type_name("A-B");
    command
        .add_option("--audio", dvd.Audio,
                    "the audio stream id (default: the title's first; 0: none)")
        ->type_name("ID");
    command
        .add_option("--subtitle", dvd.Subtitle,
                    "the sub-picture stream id to burn in (default: none)")
        ->type_name("ID");
    command.add_flag("--deinterlace", dvd.Deinterlace, "deinterlace the title's pictures");
    command.add_option("FILE", values->Files, "the files to convert");
    // The command is captured by reference; the run needs it after parsing, to count --dvd.
    return [values, &command] {
        const DvdOptions& given = values->Dvd;
        // Worked out after parsing: --dvd counts whenever it was given, and each other DVD option
        // counts when it is set. So --title 2 alone still sends the DVD options through
        // ParseDvdOptions as a group.
        values->DvdGiven = command.count("--dvd") > 0 || given.Title || given.Chapters ||
                           given.Audio || given.Subtitle || given.Deinterlace;
        return RunConvert(*values);
    };
}

}  // namespace mw::cli
