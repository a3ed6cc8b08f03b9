#pragma once

#include <chrono>
#include <cstdint>
#include <functional>
#include <memory>
#include <string>
#include <vector>

#include "BackgroundJob.h"
#include "QualityPlan.h"
#include "SiteLink.h"
#include "YtDlpResolver.h"
#include "core/PartFile.h"
#include "http/WinHTTP.h"

namespace mw {

// One row of the download list.
struct DownloadItem {
    std::string Name;  // the link, then the video's title as the list shows it
    std::string Status = "Waiting...";
    std::string Size = "0 KB";
    std::string Speed = "0 KB/s";
    std::string Progress = "0%";
    std::string URL = "...";  // the media address without quality code
    std::string Link;         // the link as pasted, or a playlist's video
    std::string Title;        // the video's title, control characters removed
    std::string VideoId;      // names the file when the title is empty
    std::string Folder;       // the sub-folder of a playlist's videos, or empty
    std::string Obtained;     // what was saved: "[HQ37] 1920x1080 H.264 + AAC, merged"
    std::string Reason;       // why the item failed
};

// The texts of the status group while a run goes on.
struct DownloadStatus {
    std::string CurrentFile = "...";
    std::string Status = "...";
    std::string Speed = "...";
    std::string ElapsedTime = "...";
    std::string TimeLeft = "...";
    std::string Quality = "...";
    int Percent = 0;
};

// What a view of the run hears. Everything is called on the main thread.
class DownloadRunObserver {
public:
    virtual ~DownloadRunObserver() = default;
    // A row or a text of the status group changed.
    virtual void RunChanged() {}
    // The item's page is about to be read; its row holds the link.
    virtual void ItemStarted(std::size_t /*row*/) {}
    // The item's page was read; its row holds the title now.
    virtual void ItemResolved(std::size_t /*row*/) {}
    // A download of the item starts with the quality the status group names.
    virtual void AttemptStarted(std::size_t /*row*/) {}
    // A line for the log: which resolver answered for the item, or why yt-dlp did not.
    virtual void ResolverReport(std::size_t /*row*/, const std::string& /*line*/) {}
    // A download attempt failed; reason says why.
    virtual void AttemptFailed(std::size_t /*row*/, const std::string& /*reason*/) {}
    // A playlist link became the rows of its videos, from row on.
    virtual void RowsChanged() {}
    // The item was saved (savedPath) or failed (savedPath empty; its row's Reason says why).
    virtual void ItemEnded(std::size_t /*row*/, const std::string& /*savedPath*/) {}
    // The run is over, finished or cancelled; the summary counts are final.
    virtual void RunEnded() {}
};

// "0.00" of a number: two decimals.
std::string FormatTwoDecimals(double value);

// Downloads the links one after the other: each watch page is read for the title and the
// media address, then the media is fetched in the qualities of the user's order until one
// works, into a hidden partial file in the output folder that only a complete download
// turns into the final file. Runs on the main thread; the steps that start a transfer again
// are posted, so that the component has finished reporting first.
class DownloadRun {
public:
    // Queues a call to run on the main thread after the current one has returned.
    using PostFunction = std::function<void(std::function<void()>)>;

    DownloadRun(PostFunction post, DownloadRunObserver& observer);
    // A download under way is stopped and its partial file removed; no summary follows.
    ~DownloadRun();
    DownloadRun(const DownloadRun&) = delete;
    DownloadRun& operator=(const DownloadRun&) = delete;

    // folder: where the files go, with its trailing separator. order: the quality types to
    // try in turn when preferHighQuality is set; otherwise only the site's default encoding.
    void Start(const std::vector<std::string>& links, const std::string& folder,
               bool preferHighQuality, std::vector<int> order);
    // Whether the next runs fetch only the sound (for a conversion to a sound format).
    void SetSoundOnly(bool soundOnly) { m_soundOnly = soundOnly; }
    // How long a transfer may receive nothing before it fails as stalled.
    void SetStallLimit(std::chrono::milliseconds limit);
    // Stops the transfer under way; the run then ends with its summary. Items not saved
    // count as failed.
    void Cancel();
    bool Running() const { return m_running; }

    const std::vector<DownloadItem>& Rows() const { return m_rows; }
    const DownloadStatus& Status() const { return m_status; }
    int Total() const { return m_total; }
    int Succeeded() const { return m_succeeded; }
    int Failed() const { return m_total - m_succeeded; }
    bool Cancelled() const { return m_cancelled; }
    // Full paths of the files saved by the last run, in order.
    const std::vector<std::string>& DownloadedFiles() const { return m_downloadedFiles; }

    TWinHTTP& WinHTTPGetRealURL() { return m_page; }
    // Asked first for each link while a yt-dlp program is on the PATH.
    YtDlpResolver& YtDlp() { return m_ytdlp; }
    TWinHTTP& WinHTTPDownload() { return m_download; }

private:
    void Post(void (DownloadRun::*step)());
    void NextItem();
    void ReadPage();
    void YtDlpDone(const std::optional<Resolution>& answer, const std::string& problem);
    void ExpandPlaylist(const Resolution& playlist);
    void PageProgress(std::int64_t dataSize, std::int64_t bytesRead, std::int32_t elapsed);
    void PageDone(TStream* stream);
    void PageFailed(const std::string& problem);
    void FirstAttempt();
    void StartAttempt();
    void DownloadProgress(std::int64_t dataSize, std::int64_t bytesRead, std::int32_t elapsed,
                          std::int32_t timeLeft, int percent);
    void StartTransfer();
    void NextTransfer();
    void DownloadDone();
    void TransfersDone(const JobOutcome& outcome);
    void DownloadError(const std::string& reason);
    void NextQuality();
    void ItemFailed(const std::string& reason);
    void ItemEnded(const std::string& savedPath);
    void TransferAborted();
    void EndRun();
    // timeLeft: -1 when unknown, 0 to leave the label as it is.
    void RowUpdate(const std::string& status, std::int64_t size, std::int32_t timeLeft,
                   std::int32_t elapsed, int percent, const std::string& speed);
    void ResetProgress();
    void RemovePartialFile();
    std::string AttemptFailure() const;
    std::string AttemptName() const;
    void Changed();

    // One transfer of an attempt: a whole file, or the picture or the sound of a merge.
    struct Transfer {
        std::string Url;
        std::vector<std::string> Headers;
        std::int64_t AnnouncedSize = 0;
        PartFile Part;
    };

    PostFunction m_post;
    DownloadRunObserver& m_observer;
    TWinHTTP m_page;
    TWinHTTP m_download;
    YtDlpResolver m_ytdlp;
    // What yt-dlp found of the current item; none when its page was read instead.
    std::optional<Resolution> m_resolution;
    // Why yt-dlp did not resolve the current item, when the page was read instead.
    std::string m_ytdlpProblem;
    BackgroundJob m_finisher;
    // Posted steps hold it weakly and run only for the run they were posted in.
    std::shared_ptr<int> m_generation = std::make_shared<int>(0);
    bool m_destroying = false;
    // The watch page ran past its limit and is being stopped.
    bool m_pageTooLong = false;

    std::vector<DownloadItem> m_rows;
    DownloadStatus m_status;
    std::string m_folder;
    bool m_preferHighQuality = true;
    bool m_soundOnly = false;
    // The current item is fetched as sound only.
    bool m_soundOnlyNow = false;
    std::vector<int> m_order;
    bool m_running = false;
    bool m_cancelled = false;
    int m_total = 0;
    int m_current = 0;
    int m_succeeded = 0;
    int m_position = 0;
    std::string m_finalPath;
    std::optional<QualityPlan> m_plan;
    std::vector<Transfer> m_transfers;
    std::size_t m_transfer = 0;
    std::int64_t m_doneBytes = 0;
    std::chrono::steady_clock::time_point m_attemptStart;
    std::string m_lastFailure;
    std::vector<std::string> m_downloadedFiles;
};

}  // namespace mw
