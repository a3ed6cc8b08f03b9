/*
 * Helps place output files: it compares two names by device and inode, and creates and claims part
 * files. PartFileError becomes EngineError naming the final path.
 */
#include "engine/files/OutputPlacement.h"

#include <sys/stat.h>

#include <cerrno>
#include <cstring>

extern "C" {
#include <libavutil/error.h>
}

#include "core/UtilFuncs.h"
#include "engine/EngineError.h"
#include "engine/common/AVError.h"

namespace mw {

bool SameFile(const std::string& a, const std::string& b) {
    struct stat first {};
    struct stat second {};
    // A failed stat on either name gives false, so a name that does not exist never matches.
    return stat(a.c_str(), &first) == 0 && stat(b.c_str(), &second) == 0 &&
           first.st_dev == second.st_dev && first.st_ino == second.st_ino;
}

PartFile CreateTemporaryBeside(const std::string& finalPath) {
    try {
        return PartFile::CreateIn(ExtractFilePath(finalPath));
    } catch (const PartFileError& error) {
        throw EngineError("Could not open '" + finalPath + "': " + error.what());
    }
}

std::string ClaimFinalName(PartFile& part, const std::string& finalPath) {
    try {
        return part.Claim(finalPath);
    } catch (const PartFileError& error) {
        throw EngineError("Could not write '" + finalPath + "': " + error.what());
    }
}

std::string WriteErrorText(const std::string& fileName, int error) {
    // AVErrorText supplies the reason for a libavutil error code.
    return "Could not write '" + fileName + "': " + AVErrorText(error);
}

}  // namespace mw
