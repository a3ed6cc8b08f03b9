/*
 * Opens the byte stream of each output muxer that needs one and, after muxing, closes those
 * streams and publishes the files. OpenOutputFiles points any output with a Path at a temporary
 * file created beside that path, limits its protocols with RestrictProtocols, and throws
 * EngineError when opening fails. CommitOutputs must run after writing: it closes all streams
 * first, throwing on any write error, then gives each temporary its final name and records in
 * m_writtenFiles the name actually used.
 */
#include "engine/EngineError.h"
#include "engine/files/OpenGuard.h"
#include "engine/files/OutputPlacement.h"
#include "engine/task/CustomFFmpeg.h"
#include "engine/task/TaskFiles.h"

namespace mw {

void TCustomFFmpeg::OpenOutputFiles() {
    for (std::unique_ptr<OutputFile>& output : m_outputs) {
        AVFormatContext* muxer = output->Context.get();
        // Muxers flagged AVFMT_NOFILE do their own I/O, so no pb is opened for them.
        if (muxer->oformat->flags & AVFMT_NOFILE) {
            continue;
        }
        // The muxer was chosen from the final name; the temporary one only receives bytes.
        std::string target = output->LibraryName;
        if (!output->Path.empty()) {
            output->Temporary = CreateTemporaryBeside(output->Path);
            target = "file:" + output->Temporary.Path();
        }
        AVDictionary* rawOptions = nullptr;
        RestrictProtocols(&rawOptions, target);
        const int opened =
            avio_open2(&muxer->pb, target.c_str(), AVIO_FLAG_WRITE, nullptr, &rawOptions);
        // Owns whatever options avio_open2 left unconsumed, so they are freed even when the next
        // line throws.
        AVPtr<AVDictionary> unusedOptions(rawOptions);
        if (opened < 0) {
            throw EngineError(WriteErrorText(output->FileName, opened));
        }
    }
}

void TCustomFFmpeg::CommitOutputs() {
    for (std::unique_ptr<OutputFile>& output : m_outputs) {
        AVFormatContext* muxer = output->Context.get();
        if (muxer->pb) {
            avio_flush(muxer->pb);
            if (muxer->pb->error < 0) {
                throw EngineError(WriteErrorText(output->FileName, muxer->pb->error));
            }
            const int closed = avio_closep(&muxer->pb);
            if (closed < 0) {
                throw EngineError(WriteErrorText(output->FileName, closed));
            }
        }
    }
    // Renaming waits for a second pass, so a close failure on any output throws before any final
    // name is claimed.
    for (std::unique_ptr<OutputFile>& output : m_outputs) {
        if (output->Temporary.Empty()) {
            m_writtenFiles.push_back(output->FileName);
            continue;
        }
        // The returned path, which may differ from Path, is the one reported.
        output->WrittenPath = ClaimFinalName(output->Temporary, output->Path);
        m_writtenFiles.push_back(output->WrittenPath);
    }
}

}  // namespace mw
