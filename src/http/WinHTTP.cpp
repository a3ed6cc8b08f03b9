/*
 * Runs one transfer at a time on a worker thread owned by TWinHTTP. ReadRange copies the public
 * settings into a new shared TTransfer and starts the thread, which runs the job through Execute.
 * When the thread finishes, Complete turns the transfer's state into events and Release drops it.
 * A forced Abort, a stop seen at a worker checkpoint, a timed-out blocking start and Complete each
 * go on only when their call to Claim returns true. m_busy stays true from the start until one of
 * them has cleaned up.
 */
#include "WinHTTP.h"

#include <unistd.h>

#include <algorithm>
#include <utility>

#include "WinHTTPTransfer.h"

namespace mw {

namespace {

// The function-local static is initialised once even across threads, so curl_global_init runs on
// the first construction only; its result is not checked.
void InitCurlOnce() {
    static const bool initialised = curl_global_init(CURL_GLOBAL_DEFAULT) == CURLE_OK;
    (void)initialised;
}

}  // namespace

TWinHTTP::TWinHTTP() : m_thread(std::make_unique<TCustomWinThread>()) {
    InitCurlOnce();
    m_thread->SetOnExecute([this](TCustomWinThread& thread, std::intptr_t) { Execute(thread); });
    m_thread->SetOnFinish([this](TCustomWinThread&, std::intptr_t) { Complete(); });
    m_thread->SetOnException([this] { ReportJobException(); });
    // When the owner's handler asks for termination, the transfer's sockets are also woken, so a
    // worker blocked in a network wait can return.
    m_thread->OnWaitTimeoutExpired = [this](TCustomWinThread&, bool& terminateThread) {
        if (OnWaitTimeoutExpired) {
            OnWaitTimeoutExpired(*this, terminateThread);
        }
        if (terminateThread && m_transfer) {
            m_transfer->Sockets.WakeAll();
        }
    };
}

// BeginDestroy comes first so that Abort, seeing Destroying, fires no OnAborted during
// destruction. The sockets are woken before the thread is reset.
TWinHTTP::~TWinHTTP() {
    m_thread->BeginDestroy();
    if (m_transfer) {
        m_transfer->Sockets.WakeAll();
    }
    m_thread.reset();
}

void TWinHTTP::SetTransferBufferSize(std::int32_t size) {
    // Clamped to at least kMinTransferBufferSize, so 100 becomes 255.
    m_transferBufferSize = std::max(size, kMinTransferBufferSize);
}

std::int32_t TWinHTTP::StatusCode() const {
    // While a transfer is held, its live status is read; otherwise the last saved code is
    // returned, which is -1 before any transfer.
    return m_transfer ? m_transfer->StatusCode.load() : m_lastStatusCode;
}

bool TWinHTTP::Read(bool forceWait) {
    return ReadRange(0, 0, forceWait);
}

bool TWinHTTP::ReadRange(std::int64_t fromByte, std::int64_t toByte, bool forceWait) {
    // A second read while busy is refused with false and leaves the running transfer untouched.
    if (m_busy.load()) {
        return false;
    }
    // The settings are copied so the worker never reads the public fields, which may change while
    // it runs.
    auto transfer = std::make_shared<TTransfer>();
    TTransferSettings& s = transfer->S;
    s.AcceptTypes = AcceptTypes;
    s.AddHeaders = AddHeaders;
    s.Agent = Agent;
    s.Proxy = Proxy;
    s.URL = URL;
    s.Username = Username;
    s.Password = Password;
    s.InternetOptions = InternetOptions;
    s.OutputFileName = OutputFileName;
    s.BodySink = BodySink;
    s.OutputFileAttributes = OutputFileAttributes;
    s.POSTData = POSTData;
    s.Range = Range;
    s.Referer = Referer;
    s.RequestMethod = RequestMethod;
    s.Timeouts = Timeouts;
    s.TransferBufferSize = m_transferBufferSize;
    s.WorkOffline = WorkOffline;
    transfer->FromByte = fromByte;
    transfer->ToByte = toByte;
    m_transfer = transfer;
    m_errorText.clear();
    // Busy is set before Start because the worker's cleanup and Complete are what clear it.
    m_busy = true;

    m_thread->SetPriority(ThreadPriority);
    m_thread->WaitThread = forceWait || WaitThread;
    m_thread->WaitTimeout = WaitTimeout;
    const bool started = m_thread->Start();
    if (!started && transfer->Claim()) {
        // The blocking read ran out of time and its worker was stopped: no event follows.
        m_lastStatusCode = transfer->StatusCode.load();
        m_transfer.reset();
        m_busy = false;
    }
    return started;
}

// A gentle abort only asks the thread to stop: the worker notices at its next checkpoint and
// cleans up there. A forced abort claims the transfer, wakes its sockets and does the cleanup on
// the caller's thread.
void TWinHTTP::Abort(bool deleteOutputFile, bool force) {
    const std::shared_ptr<TTransfer> transfer = m_transfer;
    if (!m_thread->Executing() || !transfer) {
        return;
    }
    // Set before either path so that the worker's own cleanup honours it too.
    transfer->DeleteOnAbort = deleteOutputFile;
    if (!force) {
        m_thread->Terminate(false);
        return;
    }
    if (!transfer->Claim()) {
        return;
    }
    transfer->Sockets.WakeAll();
    m_thread->Terminate(true);
    // The worker has left the job (or leaves it as soon as the call it waits in returns).
    const bool created = transfer->FileCreated;
    m_lastStatusCode = transfer->StatusCode.load();
    m_transfer.reset();
    if (created && deleteOutputFile) {
        ::unlink(transfer->S.OutputFileName.c_str());
    }
    m_busy = false;
    // No event is fired while the owner is being destroyed.
    if (!m_thread->Destroying()) {
        Fire(OnAborted);
    }
}

void TWinHTTP::Fire(const TNotifyEvent& event) {
    if (event) {
        event(*this);
    }
}

// Exceptions thrown by the OnAnyError handler are swallowed here.
void TWinHTTP::ReportJobException() {
    try {
        Fire(OnAnyError);
    } catch (...) {
        // A handler's own failure ends with it.
    }
}

// Runs when the worker thread finishes. A transfer that an abort has already claimed is left
// alone.
void TWinHTTP::Complete() {
    const std::shared_ptr<TTransfer> transfer = m_transfer;
    if (!transfer || !transfer->Claim()) {
        return;
    }
    TTransfer& t = *transfer;
    t.Handle.reset();
    if (t.Stream) {
        // Rewound so that handlers read the body from its start.
        t.Stream->Seek(0);
    }
    m_lastStatusCode = t.StatusCode.load();
    m_errorText = t.ErrorText;
    // Counts the bytes on hand including the resumed part: resuming at 1000 and then reading 500
    // gives 1500.
    const std::int64_t fileSize = t.BytesRead + t.FromByte;
    bool deleteFile = false;
    try {
        if (!t.ContinueDownload) {
            Release(false);
            Fire(OnDoneInterrupted);
            return;
        }
        // A success with no output stream is reported as an output file error.
        if (t.Success && !t.Stream) {
            Fire(OnAnyError);
            Fire(OnOutputFileError);
            Release(false);
            return;
        }
        // With an output file, the stream is closed first and the Complete attributes are applied
        // before OnDone, which then gets no stream.
        if (t.Success && t.FileCreated) {
            t.OutputFile = nullptr;
            t.Stream.reset();
            const TWinHTTPOutputFileAttributes& attributes = t.S.OutputFileAttributes;
            if (attributes.Complete != attributes.Incomplete) {
                ApplyFileAttributes(t.S.OutputFileName, attributes.Complete);
            }
            if (OnDone) {
                OnDone(*this, t.ContentType, fileSize, nullptr);
            }
        } else if (t.Success) {
            if (OnDone) {
                OnDone(*this, t.ContentType, fileSize, t.Stream.get());
            }
        } else if (t.WriteFailed) {
            Fire(OnOutputFileError);
            Fire(OnAnyError);
        } else {
            const std::int32_t code = t.StatusCode.load();
            // A 200 or 206 that fell short is a lost connection, reported with the expected total
            // and the bytes on hand. A part the job did not ask for goes to OnHTTPError instead.
            if ((code == 200 || code == 206) && !t.UnaskedPart) {
                if (OnConnLost) {
                    OnConnLost(*this, t.ContentType, t.DataSize + t.FromByte, fileSize,
                               t.Stream.get());
                }
            } else if (code == -1) {
                Fire(OnHostUnreachable);
            } else {
                if (OnHTTPError) {
                    OnHTTPError(*this, code, t.Stream.get());
                }
                // Only an HTTP error deletes the output file the transfer created.
                deleteFile = t.FileCreated;
            }
            Fire(OnAnyError);
        }
    } catch (...) {
        ReportJobException();
    }
    Release(deleteFile);
}

void TWinHTTP::Release(bool deleteFile) {
    // m_transfer is cleared before the buffers are dropped, and busy is cleared last, so Busy()
    // turns false only after the transfer is released.
    const std::shared_ptr<TTransfer> transfer = std::exchange(m_transfer, nullptr);
    if (transfer) {
        transfer->OutputFile = nullptr;
        transfer->Stream.reset();
        transfer->Buffer = {};
        if (deleteFile) {
            ::unlink(transfer->S.OutputFileName.c_str());
        }
    }
    m_busy = false;
}

}  // namespace mw
