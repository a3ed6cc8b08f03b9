#pragma once

#include <string>

#include "core/PartFile.h"

namespace mw {

// Whether two names lead to one file (device and inode), whatever links or spellings
// they use; false when either does not exist.
bool SameFile(const std::string& a, const std::string& b);

// Creates an empty part file in the folder of finalPath; raises EngineError with the
// system's reason when the folder refuses it.
PartFile CreateTemporaryBeside(const std::string& finalPath);

// Moves a finished part file to finalPath, or to the first free "name(N).ext" when another
// file holds that name; an existing file is never replaced. Returns the name the file now
// has; raises EngineError with the system's reason on failure.
std::string ClaimFinalName(PartFile& part, const std::string& finalPath);

// "Could not write 'NAME': REASON" for a library error code.
std::string WriteErrorText(const std::string& fileName, int error);

}  // namespace mw
