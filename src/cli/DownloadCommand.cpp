/*
 * Adds the download command. The links join a DownloadList, and a DownloadRun saves them into the
 * output folder, trying the qualities in turn, while RunReport prints each event. The run's
 * main-thread calls are queued in PostedCalls and run on a headless main thread until the report
 * sees the run end; an interrupt cancels the run. With --convert the format is checked before
 * anything downloads, and the saved files then go to RunConversion, each probed as it joins the
 * list. The exit status is ok only when every link was taken and every item saved, and, unless the
 * run was cancelled, when the conversion also succeeded.
 */
#include <cstdio>
#include <filesystem>
#include <memory>
#include <optional>
#include <set>
#include <sstream>
#include <string>
#include <system_error>
#include <vector>

#include "Commands.h"
#include "ConversionRun.h"
#include "Interrupt.h"
#include "core/Ini.h"
#include "core/MainThread.h"
#include "core/UserFolder.h"
#include "core/UtilFuncs.h"
#include "youtube/DownloadList.h"
#include "youtube/DownloadRun.h"
#include "youtube/PostedCalls.h"
#include "youtube/QualityPreference.h"
#include "youtube/UntrustedText.h"

namespace mw::cli {

namespace {

constexpr const char* kUsage =
    "download [--out DIR] [--quality default|best|LIST] [--convert FORMAT [--preset N]] "
    "[--] LINK...";

struct DownloadValues {
    std::string Folder;
    std::string Quality;
    std::optional<std::string> Convert;
    std::optional<std::string> Preset;
    std::vector<std::string> Links;
};

// The qualities a run tries.
struct QualityChoice {
    bool PreferHighQuality = true;
    std::vector<int> Order = AttemptOrder(kBestAvailableQualityOrder);
};

// "default", "best" or a comma list of format codes; empty is the order a new user of the
// program starts with, the best available, with the preference on. None when the text is none of
// them.
std::optional<QualityChoice> ParseQuality(const std::string& text) {
    QualityChoice choice;
    if (text.empty()) {
        return choice;
    }
    if (text == "default") {
        // "default" keeps the best-available order and only turns the preference off.
        choice.PreferHighQuality = false;
        return choice;
    }
    if (text == "best") {
        // "best" gives the same choice as no text at all.
        choice.Order = AttemptOrder(kBestAvailableQualityOrder);
        return choice;
    }
    // A list replaces the order with the quality type of each code, in the order given.
    choice.Order.clear();
    std::set<int> seen;
    std::stringstream list(text);
    std::string code;
    while (std::getline(list, code, ',')) {
        const std::optional<int> fmt = ParseIniInteger(code);
        const std::optional<int> type = fmt ? QualityTypeOfFmt(*fmt) : std::nullopt;
        // The whole list is rejected by a code that does not parse, a code with no quality type,
        // or a second code of a type already seen; in "18,18" the second insert fails.
        if (!type || !seen.insert(*type).second) {
            return std::nullopt;
        }
        choice.Order.push_back(*type);
    }
    // getline yields no empty token after a trailing comma, so without this check "18," would pass
    // as "18".
    if (choice.Order.empty() || text.back() == ',') {
        return std::nullopt;
    }
    return choice;
}

// Prints what happens to each item as the run goes.
class RunReport final : public DownloadRunObserver {
public:
    // Must be called before the run reports anything, since every handler reads the rows through
    // m_run; RunDownload attaches it right after making the run and before Start.
    void Attach(const DownloadRun& run) { m_run = &run; }

    void ItemStarted(std::size_t row) override { Line("Link", m_run->Rows()[row].Name); }
    void ItemResolved(std::size_t row) override { Line("Title", m_run->Rows()[row].Name); }
    void ResolverReport(std::size_t, const std::string& line) override { Line("Resolver", line); }
    void AttemptStarted(std::size_t) override { Line("Quality", m_run->Status().Quality); }
    void AttemptFailed(std::size_t, const std::string& reason) override {
        Line("Attempt failed", reason);
    }
    // A saved path means the item succeeded, and the quality obtained is printed with it;
    // otherwise the reason is printed, when there is one.
    void ItemEnded(std::size_t row, const std::string& savedPath) override {
        const DownloadItem& item = m_run->Rows()[row];
        Line("Status", item.Status);
        if (!savedPath.empty()) {
            Line("Obtained", item.Obtained);
            Line("Saved", savedPath);
        } else if (!item.Reason.empty()) {
            Line("Failed", item.Reason);
        }
    }
    void RowsChanged() override {
        Line("Playlist", std::to_string(m_run->Total()) + " videos in all");
    }
    // RunDownload's event loop waits for Ended.
    void RunEnded() override { m_ended = true; }

    bool Ended() const { return m_ended; }

private:
    // What the site and yt-dlp said reaches the terminal without its control characters.
    static void Line(const char* label, const std::string& text) {
        std::printf("%s: %s\n", label, WithoutControls(text).c_str());
        std::fflush(stdout);
    }

    const DownloadRun* m_run = nullptr;
    bool m_ended = false;
};

int RunDownload(const DownloadValues& values) {
    // A stop asked for at any time is honoured: nothing is written before this point.
    const InterruptRequest interrupt;
    const std::optional<QualityChoice> quality = ParseQuality(values.Quality);
    if (!quality) {
        return UsageError(kUsage,
                          "--quality takes default, best or format codes such as "
                          "18,35,22");
    }
    ConversionRequest conversion;
    if (values.Convert) {
        const std::string problem = ChooseFormat(*values.Convert, values.Preset, conversion);
        if (!problem.empty()) {
            return UsageError(kUsage, problem);
        }
    } else if (values.Preset) {
        return UsageError(kUsage, "--preset needs --convert FORMAT");
    }

    // The links join the list as pasted ones do; the user's answer is always OK. The
    // message box's blank line between link and notice is one line here.
    DownloadList list;
    for (const std::string& link : values.Links) {
        list.AddLink(link, [](std::string message) {
            // The gap is the message box's blank line, and only its last occurrence is replaced:
            // "link\n\r\n\rnotice" prints "link: notice".
            const std::size_t gap = message.rfind("\n\r\n\r");
            if (gap != std::string::npos) {
                message.replace(gap, 4, ": ");
            }
            std::fprintf(stderr, "%s\n", message.c_str());
            return true;
        });
    }
    // Any link the list did not take makes the exit status failed, even when every taken link is
    // saved.
    const bool allTaken = list.Links().size() == values.Links.size();
    if (list.Empty()) {
        std::fputs("Please Copy & Paste the YouTube video links you want to download.\n", stderr);
        return kExitFailed;
    }
    const std::string folder = values.Folder.empty() ? std::filesystem::current_path().string()
                                                     : ExpandHomeFolder(values.Folder);
    std::error_code error;
    std::filesystem::create_directories(folder, error);
    // The error from create_directories is ignored; the folder only has to exist afterwards.
    if (!std::filesystem::is_directory(folder, error)) {
        std::fputs(
            "Fail to create directory! Please check if output folder have the right "
            "format!\n",
            stderr);
        return kExitFailed;
    }

    // The main thread and the posted calls are declared before the run, so they are destroyed
    // after it.
    HeadlessMainThread mainThread;
    PostedCalls posted;
    RunReport report;
    // Each call the run wants made on the main thread is queued in posted, which runs the queued
    // calls inside RunUntil below.
    DownloadRun run([&posted](std::function<void()> call) { posted.Post(std::move(call)); },
                    report);
    report.Attach(run);
    // A conversion to a sound format needs only the sound.
    run.SetSoundOnly(values.Convert && conversion.Format != nullptr &&
                     conversion.Format->Class == FormatClass::Audio);
    run.Start(list.Links(), WithTrailingBackslash(folder), quality->PreferHighQuality,
              quality->Order);
    // The loop ends only once RunEnded has been reported; while a stop stays requested, Cancel is
    // called on every pass.
    posted.RunUntil(mainThread, [&] {
        if (interrupt.Requested()) {
            run.Cancel();
        }
        return report.Ended();
    });
    std::printf("Total files: %d\nSucceeded: %d\nFailed: %d\n", run.Total(), run.Succeeded(),
                run.Failed());
    std::fflush(stdout);
    const bool allSaved = allTaken && run.Succeeded() == run.Total();
    // Without --convert, or after a cancel, the downloads alone decide the status and no
    // conversion starts.
    if (!values.Convert || run.Cancelled()) {
        return allSaved ? kExitOk : kExitFailed;
    }
    if (run.DownloadedFiles().empty()) {
        std::fputs("No file downloaded! Please try again.\n", stderr);
        return kExitFailed;
    }
    // The converted files are written next to the downloads, and each is probed as it joins the
    // list.
    conversion.Folder = folder;
    conversion.Files = run.DownloadedFiles();
    conversion.ProbeWhenAdded = true;
    const int converted = RunConversion(conversion, interrupt);
    // Downloads and conversion must both succeed for the command to succeed.
    return allSaved && converted == kExitOk ? kExitOk : kExitFailed;
}

}  // namespace

CommandRun AddDownloadCommand(CLI::App& program) {
    CLI::App& command = AddCommand(
        program, "download", kUsage,
        "Downloads the videos of the links into DIR, trying the qualities in turn, with the "
        "summary of the run; with --convert the saved files are converted as the wizard's "
        "hand-off does.");
    auto values = std::make_shared<DownloadValues>();
    command.add_option("--out", values->Folder, "the output folder (default: the current one)")
        ->type_name("DIR");
    command
        .add_option("--quality", values->Quality,
                    "default: the site's default encoding only; best: the best-available "
                    "order; LIST: format codes in the order to try, such as 18,35,22 "
                    "(without: the best-available order, as a new user's)")
        ->type_name("default|best|LIST");
    command.add_option("--convert", values->Convert, "convert the saved files to FORMAT")
        ->type_name("FORMAT");
    command.add_option("--preset", values->Preset, "the preset row of FORMAT")->type_name("N");
    command.add_option("LINK", values->Links, "the video links")->required();
    return [values] { return RunDownload(*values); };
}

}  // namespace mw::cli
