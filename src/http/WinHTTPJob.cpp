/*
 * Runs one transfer on the worker thread. A file: URL is read directly; any other URL drives a
 * libcurl easy handle whose callbacks reach back into the job. Header lines collect in T.Response
 * until a blank line lets EndOfHeaderBlock handle interim answers, redirects, authentication and
 * range requeries; Respond then sets up the output. Body bytes pass through Accept in
 * TransferBufferSize chunks to ProcessChunk and the stream. Guard stores exceptions thrown in
 * callbacks, and they are rethrown once curl_easy_perform has returned. Checkpoint calls between
 * steps let a stop request end the worker, and owner handlers run through Thread.Synchronize.
 */
#include <fcntl.h>
#include <unistd.h>

#include <algorithm>
#include <charconv>
#include <cstring>
#include <utility>

#include "CurlOptions.h"
#include "ProgressValues.h"
#include "WinHTTPTransfer.h"
#include "core/UtilFuncs.h"

namespace mw {

namespace {

// A local file opened for reading; closed with the object.
class LocalFile {
public:
    // m_fd is negative when the open fails; O_CLOEXEC keeps the descriptor out of child processes.
    explicit LocalFile(const std::string& path)
        : m_fd(::open(path.c_str(), O_RDONLY | O_CLOEXEC)) {}
    ~LocalFile() {
        if (m_fd >= 0) {
            ::close(m_fd);
        }
    }
    // Copying is deleted so the descriptor is closed exactly once.
    LocalFile(const LocalFile&) = delete;
    LocalFile& operator=(const LocalFile&) = delete;
    int Fd() const { return m_fd; }

private:
    int m_fd;
};

// The whole text must be a non-negative decimal number: "12a", "-1" or an absent header give
// nullopt.
std::optional<std::int64_t> ParseLength(const std::optional<std::string>& text) {
    if (!text) {
        return std::nullopt;
    }
    std::int64_t value = 0;
    const auto [end, error] = std::from_chars(text->data(), text->data() + text->size(), value);
    if (error != std::errc() || end != text->data() + text->size() || value < 0) {
        return std::nullopt;
    }
    return value;
}

// Only 200 and 206 carry a body the job keeps as the download.
bool IsBodyStatus(std::int32_t code) {
    return code == 200 || code == 206;
}

std::string SchemeOf(std::string_view url) {
    const std::size_t end = url.find("://");
    return LowerCase(url.substr(0, end == std::string_view::npos ? 0 : end));
}

// A Location header made absolute against the URL the answer came from.
std::string ResolveLocation(CURL* handle, const std::string& location) {
    char* effective = nullptr;
    curl_easy_getinfo(handle, CURLINFO_EFFECTIVE_URL, &effective);
    CurlUrlPtr url(curl_url());
    if (!url || effective == nullptr ||
        curl_url_set(url.get(), CURLUPART_URL, effective, 0) != CURLUE_OK ||
        curl_url_set(url.get(), CURLUPART_URL, location.c_str(), CURLU_NON_SUPPORT_SCHEME) !=
            CURLUE_OK) {
        return location;
    }
    char* text = nullptr;
    if (curl_url_get(url.get(), CURLUPART_URL, &text, 0) != CURLUE_OK) {
        return location;
    }
    // The library's string is held by CurlTextPtr, and the return copies it into a std::string
    // before it is released.
    const CurlTextPtr owned(text);
    return owned.get();
}

}  // namespace

// The steps of one transfer, run in the worker.
struct TTransferJob {
    TWinHTTP& Http;
    TTransfer& T;
    TCustomWinThread& Thread;
    bool Restart = false;

    void Run();

private:
    // Restart makes Run call Connect again from byte 0.
    enum class Outcome { End, Restart };

    // Self is the worker the job is running on; StopNow reports whether it has been asked to stop.
    static TEventWinThread& Self() { return *TEventWinThread::Current(); }
    static bool StopNow() { return Self().Terminated(); }

    void Checkpoint();
    void AbortCleanup();
    void Status(std::int32_t status);
    void ReadLocalFile();
    Outcome Connect();
    Outcome Send();
    bool Perform();
    bool EndOfHeaderBlock();
    bool Respond();
    bool SetupOutput();
    // A body of the answer's status is what was asked for: a part only when a part was.
    bool BodyExpected();
    bool Accept(const char* data, std::size_t count);
    bool ProcessChunk(const char* data, std::size_t count);
    void FlushChunk();
    void ReportHeaders();
    void ReportProgress();
    void Finish();

    // Returns the body's result, or failed after storing the exception in T.CallbackError. The
    // failed values make libcurl abort the transfer, and Perform or Finish rethrows the exception
    // once control is back in C++ frames.
    template <class F>
    auto Guard(F&& body, decltype(body()) failed) {
        try {
            return body();
        } catch (...) {
            T.CallbackError = std::current_exception();
            return failed;
        }
    }

    // Static because libcurl takes plain function pointers; user is the job, except for the
    // close-socket callback.
    static std::size_t OnWrite(char* data, std::size_t size, std::size_t count, void* user);
    static std::size_t OnHeader(char* data, std::size_t size, std::size_t count, void* user);
    static int OnTransferInfo(void* user, curl_off_t, curl_off_t, curl_off_t, curl_off_t);
    static curl_socket_t OnOpenSocket(void* user, curlsocktype, curl_sockaddr* address);
    static int OnCloseSocket(void* user, curl_socket_t socket);
    static int OnPrerequest(void* user, char*, char*, int, int);
};

void TWinHTTP::Execute(TCustomWinThread& thread) {
    // The local shared_ptr keeps the transfer alive even if a forced Abort on another thread
    // resets m_transfer while the job runs.
    const std::shared_ptr<TTransfer> transfer = m_transfer;
    TTransferJob job{*this, *transfer, thread};
    job.Run();
}

// When a stop is requested, the worker cleans up only if its Claim wins; otherwise a forced Abort
// has already done the cleanup.
void TTransferJob::Checkpoint() {
    Self().Checkpoint();
    if (!StopNow()) {
        return;
    }
    if (T.Claim()) {
        AbortCleanup();
    }
    // Ends the worker here: no completion follows a stop.
    Thread.Terminate(true);
}

void TTransferJob::AbortCleanup() {
    // The handle is released first, so libcurl lets go of its sockets before the output is
    // dropped.
    T.Handle.reset();
    const bool created = T.FileCreated;
    T.OutputFile = nullptr;
    T.Stream.reset();
    T.Buffer = {};
    T.FileCreated = false;
    if (created && T.DeleteOnAbort.load()) {
        ::unlink(T.S.OutputFileName.c_str());
    }
    // Busy is cleared before OnAborted, so the handler already sees Busy() false.
    Thread.Synchronize([this] {
        Http.m_busy = false;
        Http.Fire(Http.OnAborted);
    });
}

void TTransferJob::Status(std::int32_t status) {
    if (Http.OnStatus) {
        Http.OnStatus(Http, status, StatusText(status));
    }
}

// StartTick is the base for the elapsed time in progress reports.
void TTransferJob::Run() {
    T.StartTick = std::chrono::steady_clock::now();
    // A failed split leaves the parts empty, which the empty-scheme check below catches.
    SplitUrl(T.S.URL, T.Url);
    // Credentials in the URL take precedence over the configured ones.
    T.UserName = T.Url.UserName.empty() ? T.S.Username : T.Url.UserName;
    T.Password = T.Url.Password.empty() ? T.S.Password : T.Url.Password;
    Checkpoint();
    if (T.Url.Scheme == "file") {
        ReadLocalFile();
        return;
    }
    if (T.Url.Scheme.empty() || T.S.WorkOffline) {
        // Nothing to connect to: a URL that could not be split, or no network wanted.
        T.ErrorText = T.S.WorkOffline ? "Working offline" : "The URL could not be split";
        return;
    }
    T.Handle.reset(curl_easy_init());
    if (!T.Handle) {
        // If libcurl cannot create a handle, the job ends with no response and no error text.
        return;
    }
    Status(60);
    CURL* handle = T.Handle.get();
    curl_easy_setopt(handle, CURLOPT_WRITEFUNCTION, &OnWrite);
    // The callbacks receive this job, which lives only as long as Run; curl_easy_perform runs
    // within it.
    curl_easy_setopt(handle, CURLOPT_WRITEDATA, this);
    curl_easy_setopt(handle, CURLOPT_HEADERFUNCTION, &OnHeader);
    curl_easy_setopt(handle, CURLOPT_HEADERDATA, this);
    curl_easy_setopt(handle, CURLOPT_NOPROGRESS, 0L);
    curl_easy_setopt(handle, CURLOPT_XFERINFOFUNCTION, &OnTransferInfo);
    curl_easy_setopt(handle, CURLOPT_XFERINFODATA, this);
    curl_easy_setopt(handle, CURLOPT_OPENSOCKETFUNCTION, &OnOpenSocket);
    curl_easy_setopt(handle, CURLOPT_OPENSOCKETDATA, this);
    curl_easy_setopt(handle, CURLOPT_CLOSESOCKETFUNCTION, &OnCloseSocket);
    // The handle may be closed after the job has returned: its socket callback must not
    // need the job.
    curl_easy_setopt(handle, CURLOPT_CLOSESOCKETDATA, &T.Sockets);
    curl_easy_setopt(handle, CURLOPT_PREREQFUNCTION, &OnPrerequest);
    curl_easy_setopt(handle, CURLOPT_PREREQDATA, this);
    // Each Restart runs the request again from byte 0.
    while (Connect() == Outcome::Restart) {
    }
}

void TTransferJob::ReadLocalFile() {
    // Each pass opens the file afresh; a pass that asks for a restart retries from byte 0.
    for (;;) {
        LocalFile file(T.Url.UrlPath);
        std::int64_t start = 0;
        // A missing file answers as 404 with no data. BodyExpected then rejects it, and the job
        // ends with a failed HTTP status.
        if (file.Fd() < 0) {
            T.StatusCode = 404;
            T.DataSize = 0;
        } else {
            T.StatusCode = 200;
            const std::int64_t size = ::lseek(file.Fd(), 0, SEEK_END);
            // A resume offset takes precedence over Range.StartRange. The start is clamped to the
            // file, so for a 1000-byte file a start of 1500 becomes 1000 with DataSize 0.
            start = T.FromByte != 0 ? T.FromByte : T.S.Range.StartRange;
            start = std::clamp<std::int64_t>(start, 0, size);
            // The size still to come, as a server answers a range.
            T.DataSize = size - start;
            ::lseek(file.Fd(), start, SEEK_SET);
        }
        Checkpoint();
        if (!SetupOutput()) {
            if (T.RestartNeeded) {
                T.RestartNeeded = false;
                T.FromByte = 0;
                continue;
            }
            return;
        }
        std::vector<char> chunk(static_cast<std::size_t>(T.S.TransferBufferSize));
        for (;;) {
            Checkpoint();
            if (file.Fd() < 0) {
                break;
            }
            // A read of zero (end of file) or an error ends the body, as does a false ProcessChunk
            // from a failed write, an overlap mismatch or a stop.
            const ssize_t n = ::read(file.Fd(), chunk.data(), chunk.size());
            if (n <= 0) {
                break;
            }
            if (!ProcessChunk(chunk.data(), static_cast<std::size_t>(n))) {
                break;
            }
        }
        if (T.RestartNeeded) {
            T.RestartNeeded = false;
            // The output from the failed attempt is dropped before the retry.
            T.Stream.reset();
            T.OutputFile = nullptr;
            T.FromByte = 0;
            continue;
        }
        Finish();
        return;
    }
}

TTransferJob::Outcome TTransferJob::Connect() {
    Checkpoint();
    Checkpoint();
    // The range header is built from the resume offsets and the configured range;
    // ApplyRequestOptions then configures the handle for this request.
    const std::string range =
        RangeLine(T.FromByte, T.ToByte, T.S.Range.StartRange, T.S.Range.EndRange);
    ApplyRequestOptions(T, range);
    Checkpoint();
    // The handler runs after the options are set, so it can adjust the handle before the request
    // goes out.
    if (Http.OnBeforeSendRequest) {
        Http.OnBeforeSendRequest(Http, T.Handle.get());
    }
    return Send();
}

TTransferJob::Outcome TTransferJob::Send() {
    // The loop repeats while an authentication handler asked to try again, reapplying the options
    // so that the updated credentials are used.
    do {
        Checkpoint();
        T.TryAgain = false;
        if (!Perform()) {
            return Outcome::End;
        }
        // The server answered 416 to a resume, so the full length is fetched with a bytes=0-
        // range. If it equals FromByte, the file is already complete: a requeried 5000 at FromByte
        // 5000 ends here, while 6000 restarts from zero.
        if (T.RequeryNeeded) {
            T.RequeryNeeded = false;
            T.RequeryingSize = true;
            ApplyRequestOptions(T, "RANGE: bytes=0-\r\n");
            Perform();
            T.RequeryingSize = false;
            Checkpoint();
            if (T.RequeriedSize == T.FromByte) {
                // Already complete: the job ends with no output stream.
                T.Success = true;
                return Outcome::End;
            }
            T.StatusCode = -1;
            T.FromByte = 0;
            return Outcome::Restart;
        }
        if (T.TryAgain) {
            ApplyRequestOptions(
                T, RangeLine(T.FromByte, T.ToByte, T.S.Range.StartRange, T.S.Range.EndRange));
        }
    } while (T.TryAgain);
    // A failed seek or an overlap mismatch in the output file means the download starts over from
    // byte 0 with no output kept.
    if (T.RestartNeeded) {
        T.RestartNeeded = false;
        T.OutputFile = nullptr;
        T.Stream.reset();
        T.StatusCode = -1;
        T.FromByte = 0;
        return Outcome::Restart;
    }
    // Finish runs only for a final response that the header handler did not cancel and that has an
    // output stream.
    if (T.ResponseFinal && T.ContinueDownload && T.Stream) {
        Finish();
    }
    return Outcome::End;
}

// One request on the wire; false when no response came back.
bool TTransferJob::Perform() {
    // Per-request state is reset so that nothing from a previous attempt, such as an old error
    // message, is read after this one.
    T.Response.Clear();
    T.ResponseFinal = false;
    T.RedirectRefused = false;
    T.Buffered = 0;
    T.ErrorBuffer[0] = '\0';
    const CURLcode result = curl_easy_perform(T.Handle.get());
    if (T.CallbackError) {
        std::rethrow_exception(std::exchange(T.CallbackError, nullptr));
    }
    Checkpoint();
    Status(100);
    // A transfer error after the body had started marks it broken, unless the job stopped it on
    // purpose for a restart or a failed write.
    if (result != CURLE_OK && T.ResponseFinal && T.Stream && !T.RestartNeeded && !T.WriteFailed) {
        // The body broke off: whatever its length header said, it is not complete. The
        // library's reason tells a stall from a closed connection.
        T.BodyBroken = true;
        T.ErrorText = T.ErrorBuffer[0] != '\0' ? T.ErrorBuffer : curl_easy_strerror(result);
    }
    // No final response and no refused redirect means nothing came back: the error text is kept
    // and the caller ends the transfer.
    if (!T.ResponseFinal && !T.RedirectRefused) {
        T.ErrorText = T.ErrorBuffer[0] != '\0' ? T.ErrorBuffer : curl_easy_strerror(result);
        return false;
    }
    return true;
}

// Runs at each blank header line. True lets libcurl go on; false makes OnHeader return 0, which
// aborts the current request.
bool TTransferJob::EndOfHeaderBlock() {
    CURL* handle = T.Handle.get();
    long code = 0;
    curl_easy_getinfo(handle, CURLINFO_RESPONSE_CODE, &code);
    // Informational answers such as 100 are discarded, and the real response's block follows.
    if (code < 200) {
        Status(120);
        T.Response.Clear();
        return true;
    }
    const std::optional<std::string> location = T.Response.Value("Location");
    const bool follows = T.S.InternetOptions.count(ioNoAutoRedirect) == 0;
    // A 3xx other than 304, with a Location, while auto-redirect is on, is followed. Targets that
    // are not http or https are refused, and so is a step down from https to http unless
    // ioIgnoreRedirectToHTTP is set.
    if (code / 100 == 3 && code != 304 && follows && location) {
        const std::string target = ResolveLocation(handle, *location);
        const std::string scheme = SchemeOf(target);
        const bool downgrade = T.Url.Scheme == "https" && scheme == "http" &&
                               T.S.InternetOptions.count(ioIgnoreRedirectToHTTP) == 0;
        if ((scheme != "http" && scheme != "https") || downgrade) {
            T.StatusCode = static_cast<std::int32_t>(code);
            // RedirectRefused lets Perform treat this as a response even though no final status
            // arrived.
            T.RedirectRefused = true;
            T.ErrorText = "Redirect refused: " + target;
            return false;
        }
        Status(110);
        if (Http.OnRedirected) {
            Http.OnRedirected(Http, target);
        }
        // The new scheme becomes the base for the next downgrade check: http to https to http is
        // refused at the second hop.
        T.Url.Scheme = scheme;
        T.Response.Clear();
        return true;
    }
    T.StatusCode = static_cast<std::int32_t>(code);
    T.ResponseFinal = true;
    Status(41);
    // During a size requery only the full length is wanted, so the body is not downloaded.
    if (T.RequeryingSize) {
        T.RequeriedSize = IsBodyStatus(T.StatusCode)
                              ? ParseLength(T.Response.Value("Content-Length")).value_or(0)
                              : 0;
        return false;
    }
    // A 416 to a resume means the offset may already be at or past the end, and Send requeries the
    // size.
    if (code == 416 && T.FromByte != 0) {
        T.RequeryNeeded = true;
        return false;
    }
    if (code == 401 && Http.OnPasswordRequest) {
        const std::optional<std::string> authenticate = T.Response.Value("WWW-Authenticate");
        const std::string realm = authenticate ? RealmOf(*authenticate) : "";
        // After the handler, the credentials are reread from the owner so a retry uses what it
        // set; TryAgain stops this request so that Send can retry.
        Thread.Synchronize([&] {
            Http.OnPasswordRequest(Http, realm, T.TryAgain);
            T.UserName = Http.Username;
            T.Password = Http.Password;
        });
        if (T.TryAgain) {
            return false;
        }
    }
    if (code == 407 && Http.OnProxyAuthenticationRequest) {
        Thread.Synchronize([&] {
            // The handler edits the transfer's own proxy credentials, which the retry's
            // ApplyRequestOptions then uses.
            Http.OnProxyAuthenticationRequest(Http, T.S.Proxy.ProxyUsername,
                                              T.S.Proxy.ProxyPassword, T.TryAgain);
        });
        if (T.TryAgain) {
            return false;
        }
    }
    return Respond();
}

bool TTransferJob::Respond() {
    if (StopNow()) {
        return false;
    }
    // A response without Content-Type keeps the earlier type.
    if (std::optional<std::string> type = T.Response.Value("Content-Type")) {
        T.ContentType = *type;
    }
    const std::optional<std::int64_t> length = ParseLength(T.Response.Value("Content-Length"));
    T.DataSize = length.value_or(0);
    // Success here only records whether the length is known, which SetupOutput uses; Finish
    // recomputes it.
    T.Success = length.has_value();
    // Without Content-Range the server sent the whole body, so the resume offset is dropped: a
    // resume at 1000 answered with a plain 200 restarts the count at 0.
    if (!T.Response.Value("Content-Range")) {
        T.FromByte = 0;
    }
    if (Http.OnHeaderInfo) {
        ReportHeaders();
        if (!T.ContinueDownload) {
            return false;
        }
    }
    if (StopNow()) {
        return false;
    }
    return SetupOutput();
}

// The length passed to the handler is the full size: a 206 of 500 bytes resumed at 1000 reports
// 1500.
void TTransferJob::ReportHeaders() {
    const TResponseHeaders& r = T.Response;
    const std::string raw = r.RawCRLF();
    const std::string language = r.Text("Content-Language");
    const std::string encoding = r.Text("Content-Encoding");
    const std::string location = r.Text("Location");
    const std::string eTag = r.Text("ETag");
    const TDateTime date = HttpDateToDateTime(r.Text("Date"));
    const TDateTime lastModified = HttpDateToDateTime(r.Text("Last-Modified"));
    const TDateTime expires = HttpDateToDateTime(r.Text("Expires"));
    Thread.Synchronize([&] {
        Http.OnHeaderInfo(Http, T.StatusCode, raw, T.ContentType, language, encoding,
                          T.DataSize + T.FromByte, location, date, lastModified, expires, eTag,
                          T.ContinueDownload);
    });
}

bool TTransferJob::BodyExpected() {
    // Any resume offset or configured range counts as asking for a part.
    const bool partAsked =
        T.FromByte != 0 || T.ToByte != 0 || T.S.Range.StartRange != 0 || T.S.Range.EndRange != 0;
    T.UnaskedPart = T.StatusCode == 206 && !partAsked;
    return IsBodyStatus(T.StatusCode) && !T.UnaskedPart;
}

// Resets the counters and sizes the chunk buffer, then picks the output: the file, else BodySink,
// else memory. A status without a wanted body, such as 404, still goes to memory so its text can
// reach OnHTTPError.
bool TTransferJob::SetupOutput() {
    Checkpoint();
    T.BytesRead = 0;
    T.Buffered = 0;
    T.Buffer.assign(static_cast<std::size_t>(T.S.TransferBufferSize), '\0');
    const bool body = BodyExpected();
    if (body && !T.S.OutputFileName.empty()) {
        std::unique_ptr<TFileStream> file = TFileStream::Open(T.S.OutputFileName, T.FromByte == 0);
        if (file) {
            // Seeking beyond the end would leave a hole in the file: start over instead.
            if (T.FromByte != 0 && !file->Seek(T.FromByte)) {
                T.StatusCode = -1;
                T.RestartNeeded = true;
                return false;
            }
            if (T.S.OutputFileAttributes.Incomplete != TWinHTTPFileAttributes{atrArchive}) {
                file->SetAttributes(T.S.OutputFileAttributes.Incomplete);
            }
            T.FileCreated = true;
            // On a resume, the first chunk is checked against the file instead of being written.
            T.OverlapArmed = T.FromByte != 0;
            T.OutputFile = file.get();
            T.Stream = std::move(file);
            return true;
        }
        // The file could not be opened although the length is known: returning false with no
        // stream aborts the body, and Complete reports an output file error. With an unknown
        // length, memory is used instead.
        if (T.Success) {
            T.Stream.reset();
            return false;
        }
    }
    T.OutputFile = nullptr;
    // BodySink is used only when no output file is named.
    if (body && T.S.BodySink && T.S.OutputFileName.empty()) {
        T.Stream = std::make_unique<TSinkStream>(T.S.BodySink);
        return true;
    }
    auto memory = std::make_unique<TMemoryStream>();
    if (T.Success) {
        // With a known length the memory stream is sized once up front.
        memory->Presize(T.DataSize);
    }
    T.OutputFile = nullptr;
    T.Stream = std::move(memory);
    return true;
}

// Regroups libcurl's pieces into chunks of Buffer.size(). With a 4096 chunk, pieces of 1000 and
// 5000 bytes buffer 1000, then fill 3096 more and process the full buffer, leaving 1904 buffered.
// A whole chunk that arrives with nothing buffered is passed through without copying.
bool TTransferJob::Accept(const char* data, std::size_t count) {
    const std::size_t chunk = T.Buffer.size();
    while (count > 0) {
        if (T.Buffered == 0 && count >= chunk) {
            if (!ProcessChunk(data, chunk)) {
                return false;
            }
            data += chunk;
            count -= chunk;
            continue;
        }
        const std::size_t n = std::min(count, chunk - T.Buffered);
        std::memcpy(T.Buffer.data() + T.Buffered, data, n);
        T.Buffered += n;
        data += n;
        count -= n;
        if (T.Buffered == chunk) {
            T.Buffered = 0;
            if (!ProcessChunk(T.Buffer.data(), chunk)) {
                return false;
            }
        }
    }
    return true;
}

// Hands over the last partial chunk; a failure here shows up in WriteFailed or RestartNeeded
// rather than in a return value.
void TTransferJob::FlushChunk() {
    if (T.Buffered > 0) {
        const std::size_t n = std::exchange(T.Buffered, 0);
        ProcessChunk(T.Buffer.data(), n);
    }
}

bool TTransferJob::ProcessChunk(const char* data, std::size_t count) {
    // Bytes are counted before the write, so a chunk that fails to write is still included in
    // BytesRead.
    T.BytesRead += static_cast<std::int64_t>(count);
    if (T.OverlapArmed) {
        T.OverlapArmed = false;
        std::vector<char> existing(count);
        // The bytes already on disk at FromByte must equal this chunk; when they match, they are
        // kept as they are.
        if (T.OutputFile->Read(existing.data(), count) != count ||
            std::memcmp(existing.data(), data, count) != 0) {
            // The file on disk is not the start of this body: fetch it all again.
            T.StatusCode = -1;
            T.RestartNeeded = true;
            return false;
        }
    } else if (!T.Stream->Write(data, count)) {
        T.WriteFailed = true;
        return false;
    }
    if (Http.OnProgress) {
        ReportProgress();
    }
    // A stop request turns into false, which makes libcurl abort the body.
    return !StopNow();
}

void TTransferJob::ReportProgress() {
    const auto elapsed = std::chrono::duration_cast<std::chrono::milliseconds>(
                             std::chrono::steady_clock::now() - T.StartTick)
                             .count();
    // The elapsed time in milliseconds and the counts since FromByte feed ComputeProgress; the
    // handler gets totals that include FromByte.
    const TProgressValues values = ComputeProgress(T.DataSize, T.BytesRead, T.FromByte, elapsed);
    Thread.Synchronize([&] {
        Http.OnProgress(Http, T.ContentType, T.DataSize + T.FromByte, T.BytesRead + T.FromByte,
                        values.ElapsedTime, values.EstimatedTimeLeft, values.PercentsDone,
                        values.TransferRate, T.Stream.get());
    });
}

void TTransferJob::Finish() {
    FlushChunk();
    // A handler exception stored earlier during the body is rethrown before the result is settled.
    if (T.CallbackError) {
        std::rethrow_exception(std::exchange(T.CallbackError, nullptr));
    }
    Checkpoint();
    T.Buffer = {};
    // An unknown length (0) or a missing stream skips the byte check; otherwise a 1000-byte body
    // that delivered 998 bytes is not a success, and Complete reports a lost connection.
    T.Success = BodyExpected() && !T.BodyBroken && !T.WriteFailed &&
                (T.DataSize == 0 || !T.Stream || T.BytesRead == T.DataSize);
}

// Returning anything other than total makes libcurl abort with a write error, which is how a stop
// or a failed chunk ends the body.
std::size_t TTransferJob::OnWrite(char* data, std::size_t size, std::size_t count, void* user) {
    auto& job = *static_cast<TTransferJob*>(user);
    const std::size_t total = size * count;
    if (StopNow()) {
        return 0;
    }
    // The body of a redirect libcurl follows has no output stream, so it is discarded.
    if (!job.T.Stream) {
        // The body of an answer the job does not keep (a redirect libcurl follows).
        return total;
    }
    return job.Guard([&] { return job.Accept(data, total); }, false) ? total : 0;
}

std::size_t TTransferJob::OnHeader(char* data, std::size_t size, std::size_t count, void* user) {
    auto& job = *static_cast<TTransferJob*>(user);
    const std::size_t total = size * count;
    if (StopNow()) {
        return 0;
    }
    return job.Guard(
               [&] {
                   const std::string_view line(data, total);
                   if (line.substr(0, 5) == "HTTP/") {
                       job.Status(31);
                       job.Status(40);
                   }
                   // A non-blank line is stored and lets the transfer go on; a blank line hands
                   // the decision to EndOfHeaderBlock.
                   return !job.T.Response.AddLine(line) || job.EndOfHeaderBlock();
               },
               false)
               ? total
               : 0;
}

// libcurl calls this periodically even when no data flows, so a stop request is seen while the
// connection stalls; any nonzero return aborts.
int TTransferJob::OnTransferInfo(void* user, curl_off_t, curl_off_t, curl_off_t, curl_off_t) {
    auto& job = *static_cast<TTransferJob*>(user);
    return job.Guard(
        [&] {
            Self().Checkpoint();
            return StopNow() ? 1 : 0;
        },
        1);
}

curl_socket_t TTransferJob::OnOpenSocket(void* user, curlsocktype, curl_sockaddr* address) {
    auto& job = *static_cast<TTransferJob*>(user);
    // A failing status handler does not prevent the socket from opening; its exception is still
    // rethrown after the perform.
    job.Guard(
        [&] {
            job.Status(11);
            job.Status(20);
            return true;
        },
        false);
    // Sockets are opened through the registry, so they can be woken on termination or destruction.
    return job.T.Sockets.Open(address->family, address->socktype, address->protocol);
}

// Uses only the registry, so it also works after the job has returned.
int TTransferJob::OnCloseSocket(void* user, curl_socket_t socket) {
    static_cast<TSocketRegistry*>(user)->Close(socket);
    return 0;
}

int TTransferJob::OnPrerequest(void* user, char*, char*, int, int) {
    auto& job = *static_cast<TTransferJob*>(user);
    // An exception in a status handler aborts the request before it is sent.
    return job.Guard(
        [&] {
            job.Status(21);
            job.Status(30);
            return CURL_PREREQFUNC_OK;
        },
        CURL_PREREQFUNC_ABORT);
}

}  // namespace mw
