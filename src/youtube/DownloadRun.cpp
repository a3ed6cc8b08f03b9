/*
 * Drives a download run through its list one item at a time. When yt-dlp is on the PATH it
 * resolves each item, and a failed resolution falls back to reading the watch page. Each item is
 * then fetched in one or more HTTP transfers into part files. A background job checks every saved
 * part and merges the last with the first when the plan is a merge. A failed attempt moves through
 * the quality order (positions 1 onwards, with 0 meaning the site default) until one works or all
 * fail. Steps run through Post, which drops any step whose generation counter has moved on. The
 * observer hears of every change, and m_destroying silences callbacks during teardown.
 */
#include "DownloadRun.h"

#include <algorithm>
#include <cctype>
#include <cstdio>
#include <exception>
#include <filesystem>
#include <system_error>

#include "QualityPreference.h"
#include "RealUrl.h"
#include "SavedMedia.h"
#include "UntrustedText.h"
#include "core/PartFile.h"
#include "core/UtilFuncs.h"

namespace mw {

namespace {

constexpr const char* kAgent = "[MediaWizard]";
// The most of a watch page that is read; a longer one is refused.
constexpr std::int64_t kPageLimit = 8 << 20;
// Each progress event waits for the main thread; large chunks keep a fast transfer from
// being bound by those hand-offs, and the body goes to the file chunk by chunk.
constexpr std::int32_t kMediaChunkBytes = 256 * 1024;

// The page reader and the media downloader use the same agent, accept types and options.
void SetUpInstance(TWinHTTP& http) {
    http.AcceptTypes = "*/*";
    http.Agent = kAgent;
    // Certificates are checked: a download is only worth having from the site it names.
    http.InternetOptions = {ioKeepConnection};
    http.ShowGoOnlineMessage = true;
}

// Reads the whole stream from its start and trims the text to the bytes actually read. A null
// stream gives empty text.
std::string StreamText(TStream* stream) {
    std::string text;
    if (stream == nullptr) {
        return text;
    }
    text.resize(static_cast<std::size_t>(stream->Size()));
    stream->Seek(0);
    text.resize(stream->Read(text.data(), text.size()));
    return text;
}

// Example: 2,097,152 bytes in 4 seconds is 512.00 KB/s. The callers never pass zero seconds.
std::string SpeedText(std::int64_t bytesRead, double elapsedSeconds) {
    return FormatTwoDecimals(static_cast<double>(bytesRead) / 1024.0 / elapsedSeconds) + " KB/s";
}

bool IsWebAddress(const std::string& url) {
    std::string scheme = url.substr(0, url.find("://"));
    for (char& c : scheme) {
        c = static_cast<char>(std::tolower(static_cast<unsigned char>(c)));
    }
    return url.find("://") != std::string::npos && (scheme == "http" || scheme == "https");
}

}  // namespace

// Always two decimals, so 3.14159 gives "3.14" and 5 gives "5.00".
std::string FormatTwoDecimals(double value) {
    char text[64];
    std::snprintf(text, sizeof text, "%.2f", value);
    return text;
}

DownloadRun::DownloadRun(PostFunction post, DownloadRunObserver& observer)
    : m_post(std::move(post)), m_observer(observer) {
    SetUpInstance(m_page);
    SetUpInstance(m_download);
    m_download.SetTransferBufferSize(kMediaChunkBytes);

    // Only the size, bytes read and elapsed time of a page read are used.
    m_page.OnProgress = [this](TWinHTTP&, const std::string&, std::int64_t dataSize,
                               std::int64_t bytesRead, std::int32_t elapsed, std::int32_t,
                               std::uint8_t, float,
                               TStream*) { PageProgress(dataSize, bytesRead, elapsed); };
    m_page.OnDone = [this](TWinHTTP&, const std::string&, std::int64_t, TStream* stream) {
        PageDone(stream);
    };
    // The message prefers a status code other than 200, then the error text, then "no answer". A
    // cancelled run simply ends here.
    m_page.OnAnyError = [this](TWinHTTP&) {
        if (!m_destroying && m_running) {
            if (m_cancelled) {
                EndRun();
            } else {
                const std::int32_t code = m_page.StatusCode();
                PageFailed(code > 0 && code != 200      ? "HTTP status " + std::to_string(code)
                           : m_page.ErrorText().empty() ? std::string("no answer")
                                                        : m_page.ErrorText());
            }
        }
    };
    m_page.OnAborted = [this](TWinHTTP&) {
        // m_pageTooLong is set by PageProgress just before its own abort. Any other abort, such as
        // one from Cancel, ends the run.
        if (m_pageTooLong && !m_cancelled && !m_destroying && m_running) {
            m_pageTooLong = false;
            PageFailed("the watch page is larger than " + std::to_string(kPageLimit >> 20) + " MB");
            return;
        }
        TransferAborted();
    };

    m_download.OnProgress = [this](TWinHTTP&, const std::string&, std::int64_t dataSize,
                                   std::int64_t bytesRead, std::int32_t elapsed,
                                   std::int32_t timeLeft, std::uint8_t percent, float, TStream*) {
        DownloadProgress(dataSize, bytesRead, elapsed, timeLeft, percent);
    };
    m_download.OnDone = [this](TWinHTTP&, const std::string&, std::int64_t, TStream*) {
        DownloadDone();
    };
    // Download errors go through DownloadError, which may move on to the next quality.
    m_download.OnAnyError = [this](TWinHTTP&) { DownloadError(AttemptFailure()); };
    m_download.OnAborted = [this](TWinHTTP&) { TransferAborted(); };
}

DownloadRun::~DownloadRun() {
    // The flag is set first so that callbacks fired by the cancels and aborts below do nothing.
    m_destroying = true;
    m_ytdlp.Cancel();
    m_finisher.Cancel();
    m_page.Abort(true, true);
    m_download.Abort(true, true);
    RemovePartialFile();
}

void DownloadRun::Post(void (DownloadRun::*step)()) {
    // Only a weak pointer and a copy of the counter are captured. A step posted before EndRun or a
    // new Start sees a changed counter and is dropped. If the counter has gone with the object,
    // lock fails and the step is dropped too.
    const std::weak_ptr<int> generation = m_generation;
    const int posted = *m_generation;
    m_post([this, generation, posted, step] {
        const std::shared_ptr<int> current = generation.lock();
        if (current && *current == posted && m_running && !m_cancelled) {
            (this->*step)();
        }
    });
}

void DownloadRun::Start(const std::vector<std::string>& links, const std::string& folder,
                        bool preferHighQuality, std::vector<int> order) {
    // Start is ignored while a run is under way.
    if (m_running) {
        return;
    }
    // A new generation drops any step still queued from the previous run.
    ++*m_generation;
    m_rows.clear();
    for (const std::string& link : links) {
        DownloadItem& row = m_rows.emplace_back();
        row.Name = link;
        row.Link = link;
    }
    m_status = {};
    m_folder = WithTrailingBackslash(folder);
    // High quality applies only when an order is given.
    m_preferHighQuality = preferHighQuality && !order.empty();
    m_order = std::move(order);
    m_downloadedFiles.clear();
    m_total = static_cast<int>(m_rows.size());
    m_current = 0;
    m_succeeded = 0;
    m_position = 0;
    m_cancelled = false;
    m_running = true;
    Changed();
    // An empty list ends the run at once, and RunEnded is still reported.
    if (m_rows.empty()) {
        EndRun();
        return;
    }
    Post(&DownloadRun::NextItem);
}

void DownloadRun::SetStallLimit(std::chrono::milliseconds limit) {
    // The same limit goes to both transfers, in milliseconds truncated to 32 bits.
    const auto ms = static_cast<std::uint32_t>(limit.count());
    for (TWinHTTP* http : {&m_page, &m_download}) {
        http->Timeouts.ReceiveTimeout = ms;
        http->Timeouts.SendTimeout = ms;
    }
}

void DownloadRun::Cancel() {
    if (!m_running || m_cancelled) {
        return;
    }
    m_cancelled = true;
    // A resolution or a merge under way reports nothing once cancelled.
    m_ytdlp.Cancel();
    m_finisher.Cancel();
    // A busy transfer is aborted, and its OnAborted or OnAnyError then ends the run.
    bool transferring = false;
    for (TWinHTTP* http : {&m_page, &m_download}) {
        if (http->Busy()) {
            transferring = true;
            http->Abort(false, false);
        }
    }
    // Between two transfers nothing would report back: the run ends here.
    if (!transferring) {
        RemovePartialFile();
        EndRun();
    }
}

void DownloadRun::NextItem() {
    // NextItem does nothing once the index is past the last row.
    if (m_current > m_total - 1) {
        return;
    }
    DownloadItem& item = m_rows[static_cast<std::size_t>(m_current)];
    m_status.CurrentFile = item.Name;
    Changed();
    m_observer.ItemStarted(static_cast<std::size_t>(m_current));
    // The resolution and the yt-dlp problem belong to a single item, so they are reset for each
    // item.
    m_resolution.reset();
    m_ytdlpProblem.clear();
    const std::optional<SiteLink> link = ParseSiteLink(item.Link);
    if (!link) {
        ItemFailed("this is not a link of a video of the site");
        return;
    }
    // A playlist has no video id, only a video link does.
    item.VideoId = link->What == SiteLink::Kind::Video ? link->Id : std::string();
    const std::string ytdlp = FindYtDlp();
    if (ytdlp.empty()) {
        if (link->What == SiteLink::Kind::Playlist) {
            ItemFailed("a playlist is listed by yt-dlp, and there is no yt-dlp on the PATH");
            return;
        }
        ReadPage();
        return;
    }
    RowUpdate("Resolving...", 0, 0, 0, 0, "");
    const bool playlist = link->What == SiteLink::Kind::Playlist;
    // A playlist goes to yt-dlp as typed, minus its leading blanks. A video goes as its watch
    // link.
    m_ytdlp.Start(
        ytdlp,
        playlist ? std::string(item.Link.substr(item.Link.find_first_not_of(" \t")))
                 : WatchLink(*link),
        [this](const std::optional<Resolution>& answer, const std::string& problem) {
            YtDlpDone(answer, problem);
        },
        playlist);
}

void DownloadRun::ReadPage() {
    m_pageTooLong = false;
    const DownloadItem& item = m_rows[static_cast<std::size_t>(m_current)];
    const std::optional<SiteLink> link = ParseSiteLink(item.Link);
    m_page.URL = link ? WatchLink(*link) : item.Link;
    if (!m_page.Read()) {
        ItemFailed("the watch page could not be read");
    }
}

void DownloadRun::YtDlpDone(const std::optional<Resolution>& answer, const std::string& problem) {
    if (m_destroying || !m_running) {
        return;
    }
    const auto row = static_cast<std::size_t>(m_current);
    // NextItem has already parsed this link successfully, so the dereference holds.
    const bool playlist = ParseSiteLink(m_rows[row].Link)->What == SiteLink::Kind::Playlist;
    if (playlist) {
        if (!answer || !answer->Playlist) {
            m_observer.ResolverReport(row, "yt-dlp did not list the playlist (" +
                                               (answer ? "no playlist" : problem) + ")");
            ItemFailed(answer ? std::string("yt-dlp found no playlist") : problem);
            return;
        }
        m_observer.ResolverReport(
            row, "Listed by yt-dlp: " + std::to_string(answer->Entries.size()) + " videos");
        ExpandPlaylist(*answer);
        return;
    }
    // A video with no answer, or whose answer is a playlist, falls back to the watch page. The
    // problem is kept so that PageFailed can name both causes.
    if (!answer || answer->Playlist) {
        m_ytdlpProblem = answer ? "yt-dlp's answer is a playlist" : problem;
        m_observer.ResolverReport(row, "yt-dlp did not resolve the link (" + m_ytdlpProblem +
                                           "); reading the watch page");
        ReadPage();
        return;
    }
    m_observer.ResolverReport(row, "Resolved by yt-dlp");
    m_resolution = answer;
    DownloadItem& item = m_rows[row];
    // The URL column shows the watch link itself: each quality has its own address.
    item.URL = item.Link;
    item.Title = answer->Title;
    if (!answer->Id.empty()) {
        item.VideoId = answer->Id;
    }
    item.Name = answer->Title;
    m_status.CurrentFile = item.Name;
    RowUpdate("Analyzing finished, ready to download...", 0, 0, 0, 0, "");
    ResetProgress();
    m_observer.ItemResolved(row);
    FirstAttempt();
}

void DownloadRun::ExpandPlaylist(const Resolution& playlist) {
    // The playlist row is replaced by one row per entry, all saved into a folder named after the
    // playlist. m_current then points at the first video, and NextItem is posted to start it.
    const auto at = m_rows.begin() + m_current;
    const std::optional<SiteLink> link = ParseSiteLink(at->Link);
    const std::string folder = SavedFileName(playlist.Title, playlist.Id, "");
    std::vector<DownloadItem> videos;
    for (const PlaylistEntry& entry : playlist.Entries) {
        SiteLink video{SiteLink::Kind::Video, link->Scheme, entry.Id};
        DownloadItem& row = videos.emplace_back();
        row.Link = WatchLink(video);
        row.Name = entry.Title.empty() ? row.Link : entry.Title;
        row.Folder = folder;
    }
    m_rows.erase(at);
    m_rows.insert(m_rows.begin() + m_current, videos.begin(), videos.end());
    m_total = static_cast<int>(m_rows.size());
    m_observer.RowsChanged();
    Changed();
    Post(&DownloadRun::NextItem);
}

void DownloadRun::PageProgress(std::int64_t dataSize, std::int64_t bytesRead,
                               std::int32_t elapsed) {
    if (m_destroying) {
        return;
    }
    // The limit trips once, on either the announced size or the bytes read exceeding 8 MiB.
    if ((dataSize > kPageLimit || bytesRead > kPageLimit) && !m_pageTooLong) {
        // The page's OnAborted takes it from here.
        m_pageTooLong = true;
        m_page.Abort(true, false);
        return;
    }
    // At zero elapsed there is no speed to show yet.
    if (elapsed == 0) {
        return;
    }
    RowUpdate("Getting real YouTube URLs, please wait...", dataSize, 0, 0, 0,
              SpeedText(bytesRead, elapsed));
}

void DownloadRun::PageDone(TStream* stream) {
    if (m_destroying || !m_running) {
        return;
    }
    // A cancel that arrives as the page finishes ends the run instead of starting a download.
    if (m_cancelled) {
        EndRun();
        return;
    }
    const std::string page = StreamText(stream);
    DownloadItem& item = m_rows[static_cast<std::size_t>(m_current)];
    m_observer.ResolverReport(static_cast<std::size_t>(m_current), "Resolved from the watch page");
    item.Title = WithoutControls(PageTitle(page));
    item.Name = item.Title;
    item.URL = MediaUrl(page);
    m_status.CurrentFile = item.Name;
    RowUpdate("Analyzing finished, ready to download...", 0, 0, 0, 0, "");
    ResetProgress();
    m_observer.ItemResolved(static_cast<std::size_t>(m_current));
    FirstAttempt();
}

void DownloadRun::PageFailed(const std::string& problem) {
    const auto row = static_cast<std::size_t>(m_current);
    m_observer.ResolverReport(row, "The watch page could not be read either (" + problem + ")");
    // With no yt-dlp problem only the page failure is named; otherwise both are joined into one
    // reason.
    ItemFailed(m_ytdlpProblem.empty() ? "the watch page could not be read: " + problem
                                      : m_ytdlpProblem +
                                            "; the watch page could not be read "
                                            "either: " +
                                            problem);
}

void DownloadRun::FirstAttempt() {
    m_lastFailure.clear();
    // Only yt-dlp lists sound on its own; a watch page offers whole files.
    m_soundOnlyNow = m_soundOnly && m_resolution && PlanSoundOnly(*m_resolution);
    // Position 0 is the site's default; position 1 is the first entry of the order.
    m_position = m_preferHighQuality && !m_soundOnlyNow ? 1 : 0;
    // A watch page offers its table's codes only: the largest of any codec is yt-dlp's.
    if (m_position == 1 && !m_resolution && m_order.size() > 1 && m_order.front() == kBestAttempt) {
        // Skipping to position 2 means the second entry is tried first.
        m_position = 2;
    }
    m_status.Quality = m_position == 1 ? QualityDescription(QualityTag(m_order, 1)) : AttemptName();
    StartAttempt();
}

std::string DownloadRun::AttemptName() const {
    if (m_soundOnlyNow) {
        return "[Sound only]";
    }
    return QualityTag(m_order, m_position);
}

void DownloadRun::StartAttempt() {
    DownloadItem& item = m_rows[static_cast<std::size_t>(m_current)];
    // Position p uses m_order[p - 1]; position 0 uses -1 for the default.
    const int type = m_position == 0 ? -1 : m_order[static_cast<std::size_t>(m_position - 1)];
    // Empties m_transfers so that this attempt's list starts fresh.
    RemovePartialFile();
    m_plan.reset();
    m_doneBytes = 0;
    m_transfer = 0;
    std::string extension = QualityExtension(m_order, m_position);
    if (m_resolution) {
        m_plan = m_soundOnlyNow    ? PlanSoundOnly(*m_resolution)
                 : m_position == 0 ? PlanDefault(*m_resolution)
                                   : PlanQuality(*m_resolution, type);
        if (m_plan) {
            extension = m_plan->Extension;
            // Up to three transfers, in the order whole, picture, sound. In a merge the picture is
            // the front transfer, which DownloadDone pairs with the last one.
            for (const SiteFormat* format : {m_plan->Whole, m_plan->Picture, m_plan->Sound}) {
                if (format != nullptr) {
                    m_transfers.push_back({format->Url, format->Headers, format->Size, {}});
                }
            }
        }
    } else {
        // From a watch page there is one transfer: the media address plus the parameter for the
        // chosen type.
        m_transfers.push_back({item.URL + FmtParameter(type), {}, 0, {}});
    }
    std::string folder = m_folder;
    if (!item.Folder.empty()) {
        folder += item.Folder + "/";
    }
    m_finalPath = folder + SavedFileName(item.Title, item.VideoId, extension);
    Changed();
    m_observer.AttemptStarted(static_cast<std::size_t>(m_current));
    // No plan, such as a quality the resolution lacks, gives no transfers and counts as a failed
    // attempt.
    if (m_transfers.empty()) {
        DownloadError("the site serves no such quality");
        return;
    }
    for (const Transfer& transfer : m_transfers) {
        if (!IsWebAddress(transfer.Url)) {
            DownloadError("the media address is not http or https");
            return;
        }
    }
    try {
        // A playlist's folder is made inside the output folder, which must be there.
        if (!item.Folder.empty() && !std::filesystem::is_directory(folder)) {
            std::filesystem::create_directory(folder);
        }
        for (Transfer& transfer : m_transfers) {
            transfer.Part = PartFile::CreateIn(folder);
        }
    } catch (const std::exception& error) {
        DownloadError(error.what());
        return;
    }
    // The attempt's start time covers all its transfers, so speed and time left span the whole
    // attempt.
    m_attemptStart = std::chrono::steady_clock::now();
    StartTransfer();
}

void DownloadRun::StartTransfer() {
    // m_transfer indexes the transfer currently under way.
    const Transfer& transfer = m_transfers[m_transfer];
    m_download.URL = transfer.Url;
    m_download.AddHeaders = transfer.Headers;
    m_download.OutputFileName = transfer.Part.Path();
    if (!m_download.Read()) {
        DownloadError("the download could not start");
    }
}

void DownloadRun::NextTransfer() {
    ++m_transfer;
    StartTransfer();
}

void DownloadRun::DownloadProgress(std::int64_t dataSize, std::int64_t bytesRead,
                                   std::int32_t elapsed, std::int32_t, int) {
    if (m_destroying || !m_running) {
        return;
    }
    m_status.Quality =
        m_soundOnlyNow ? AttemptName() : QualityDescription(QualityTag(m_order, m_position));
    if (elapsed == 0) {
        Changed();
        return;
    }
    // The transfers of a merge make one progress: what is done of all of them.
    std::int64_t total = dataSize > 0 ? m_doneBytes + dataSize : 0;
    for (std::size_t i = m_transfer + 1; i < m_transfers.size() && total > 0; ++i) {
        total = m_transfers[i].AnnouncedSize > 0 ? total + m_transfers[i].AnnouncedSize : 0;
    }
    const std::int64_t done = m_doneBytes + bytesRead;
    const double seconds =
        std::chrono::duration<double>(std::chrono::steady_clock::now() - m_attemptStart).count();
    int percent = 0;
    std::int32_t timeLeft = -1;
    if (total > 0 && done > 0) {
        percent = static_cast<int>(std::clamp<std::int64_t>(done * 100 / total, 0, 100));
        // The remaining bytes take the time the done bytes took, scaled: 28,000,000 left after
        // 7,000,000 in 10 seconds gives 40 seconds.
        timeLeft = static_cast<std::int32_t>(
            std::max<double>(0, static_cast<double>(total - done) * seconds / done));
    }
    // Speed counts at least one second, so an early event never divides by zero.
    RowUpdate("Downloading...", total > 0 ? total : done, timeLeft,
              static_cast<std::int32_t>(seconds), percent, SpeedText(done, std::max(1.0, seconds)));
}

void DownloadRun::DownloadDone() {
    if (m_destroying || !m_running) {
        return;
    }
    std::error_code unknown;
    // If the size cannot be read it counts as 0 bytes done.
    const std::uintmax_t size =
        std::filesystem::file_size(m_transfers[m_transfer].Part.Path(), unknown);
    m_doneBytes += unknown ? 0 : static_cast<std::int64_t>(size);
    // Each saved transfer is looked at before the next starts, and the last merged, away
    // from the main thread.
    const bool last = m_transfer + 1 == m_transfers.size();
    const bool merge = last && m_plan && m_plan->Merged();
    RowUpdate(merge ? "Merging..." : "Checking...", 0, 0, 0, 0, "");
    // The job gets copies of everything it needs, because it runs off the main thread while these
    // members may change.
    const std::string part = m_transfers[m_transfer].Part.Path();
    const std::string picture = m_transfers.front().Part.Path();
    const std::string muxer = m_plan ? m_plan->Muxer : std::string();
    const std::string finalPath = m_finalPath;
    m_finisher.Start(
        [part, merge, picture, muxer, finalPath](const std::atomic<bool>& stop) {
            JobOutcome outcome;
            outcome.Problem = SavedMediaProblem(part);
            if (outcome.Problem.empty() && merge) {
                outcome.Saved = MergeStreams(picture, part, finalPath, muxer, stop);
            }
            return outcome;
        },
        [this, last](const JobOutcome& outcome) {
            // A good transfer that is not the last posts the next one. A last transfer, or any
            // problem, goes to TransfersDone.
            if (outcome.Problem.empty() && !last) {
                Post(&DownloadRun::NextTransfer);
                return;
            }
            TransfersDone(outcome);
        });
}

void DownloadRun::TransfersDone(const JobOutcome& outcome) {
    if (m_destroying || !m_running) {
        return;
    }
    if (!outcome.Problem.empty()) {
        DownloadError(outcome.Problem);
        return;
    }
    std::string saved = outcome.Saved;
    // Without a merge, the front part file is claimed as the final file, and Claim gives the path
    // it was saved under.
    if (saved.empty()) {
        try {
            saved = m_transfers.front().Part.Claim(m_finalPath);
        } catch (const std::exception& error) {
            DownloadError(error.what());
            return;
        }
    }
    RemovePartialFile();
    m_downloadedFiles.push_back(saved);
    DownloadItem& item = m_rows[static_cast<std::size_t>(m_current)];
    // The row records the attempt name, plus the plan's description for a yt-dlp plan.
    item.Obtained = AttemptName();
    if (m_plan) {
        item.Obtained += " " + m_plan->Describe();
    }
    // A transfer over within its first second had no progress shown: the finished row tells
    // its whole size and 100% rather than "0 KB" and "0%".
    std::error_code unknown;
    const std::uintmax_t size = std::filesystem::file_size(saved, unknown);
    RowUpdate("Finish.", unknown ? 0 : static_cast<std::int64_t>(size), 0, 0, 100, "");
    ++m_succeeded;
    ItemEnded(saved);
}

void DownloadRun::DownloadError(const std::string& reason) {
    if (m_destroying || !m_running) {
        return;
    }
    RemovePartialFile();
    m_lastFailure = reason;
    m_observer.AttemptFailed(static_cast<std::size_t>(m_current), reason);
    // A cancel ends the run. Any position above 0 tries the next quality. The default attempt
    // (position 0) has no fallback, so the item fails.
    if (m_cancelled) {
        EndRun();
    } else if (m_position > 0) {
        Post(&DownloadRun::NextQuality);
    } else {
        ItemFailed(reason);
    }
}

void DownloadRun::NextQuality() {
    // With three entries the positions run 1, 2, 3; after 3 the position becomes 4, which is past
    // the order, and the item fails.
    const int previous = m_position++;
    if (m_position > static_cast<int>(m_order.size())) {
        ItemFailed("every quality failed (the last: " + m_lastFailure + ")");
        return;
    }
    m_status.Quality =
        QualityTag(m_order, previous) + " failed, try next: " + QualityTag(m_order, m_position);
    ResetProgress();
    StartAttempt();
}

void DownloadRun::ItemFailed(const std::string& reason) {
    m_rows[static_cast<std::size_t>(m_current)].Reason = reason;
    RowUpdate("Failed.", 0, 0, 0, 0, "");
    ItemEnded("");
}

void DownloadRun::ItemEnded(const std::string& savedPath) {
    // The observer hears of the item under its own index before m_current moves on.
    m_observer.ItemEnded(static_cast<std::size_t>(m_current), savedPath);
    ++m_current;
    if (m_cancelled || m_current > m_total - 1) {
        EndRun();
    } else {
        Post(&DownloadRun::NextItem);
    }
}

void DownloadRun::TransferAborted() {
    if (m_destroying || !m_running) {
        return;
    }
    RemovePartialFile();
    EndRun();
}

void DownloadRun::EndRun() {
    m_running = false;
    m_status = {};
    // The bump drops every step still queued for this run.
    ++*m_generation;
    Changed();
    m_observer.RunEnded();
}

void DownloadRun::RowUpdate(const std::string& status, std::int64_t size, std::int32_t timeLeft,
                            std::int32_t elapsed, int percent, const std::string& speed) {
    // Zero or empty arguments leave the shown values as they were, except that a negative time
    // left shows "--".
    if (m_current < 0 || m_current >= static_cast<int>(m_rows.size())) {
        return;
    }
    DownloadItem& row = m_rows[static_cast<std::size_t>(m_current)];
    if (!status.empty()) {
        row.Status = status;
        m_status.Status = status;
    }
    if (size != 0) {
        // Sizes use 1,048,576 bytes per MB, so 5,242,880 bytes gives "5.00MB".
        row.Size = FormatTwoDecimals(static_cast<double>(size) / 1048576.0) + "MB";
    }
    if (!speed.empty()) {
        row.Speed = speed;
        m_status.Speed = speed;
    }
    if (percent != 0) {
        row.Progress = std::to_string(percent) + "%";
        m_status.Percent = percent;
    }
    if (elapsed != 0) {
        m_status.ElapsedTime = FormatSecondsLong(elapsed);
    }
    if (timeLeft < 0) {
        m_status.TimeLeft = "--";
    } else if (timeLeft != 0) {
        m_status.TimeLeft = FormatSecondsLong(timeLeft);
    }
    Changed();
}

void DownloadRun::ResetProgress() {
    m_status.Percent = 0;
    Changed();
}

void DownloadRun::RemovePartialFile() {
    m_transfers.clear();
}

std::string DownloadRun::AttemptFailure() const {
    // The transfer's stall limit ends a transfer that received nothing for that long,
    // before its answer or in the middle of its body.
    const std::string& error = m_download.ErrorText();
    if (error.starts_with("Operation too slow") || error.find("timed out") != std::string::npos) {
        return "The connection stalled.";
    }
    const std::int32_t code = m_download.StatusCode();
    // A 200 or 206 means the server answered, so the failure lies in the transfer or in writing
    // the file.
    if (code == 200 || code == 206) {
        return "the transfer ended early or could not be written";
    }
    if (code > 0) {
        return "HTTP status " + std::to_string(code);
    }
    return m_download.ErrorText().empty() ? "no answer" : m_download.ErrorText();
}

void DownloadRun::Changed() {
    // During teardown no change is reported to the observer.
    if (!m_destroying) {
        m_observer.RunChanged();
    }
}

}  // namespace mw
