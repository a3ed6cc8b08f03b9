#pragma once

#include <chrono>
#include <stdexcept>
#include <string>

namespace mw {

// Why a part file could not be made or put in place: the system's reason.
class PartFileError : public std::runtime_error {
public:
    using std::runtime_error::runtime_error;
};

// A file being written beside its final name under a short hidden name of fixed length
// (".mw-XXXXXXXX.part", so that every final name that fits the file system fits), readable
// by its owner only, and locked for as long as the object lives, so that no other run, in
// this process namespace or another, takes it for a left-over. Claiming it gives it the mode
// a new file of the user gets and moves it to its final name; a part file that was never
// claimed is removed with the object.
class PartFile {
public:
    PartFile() = default;
    // Makes the file in folder ("" for the working folder), first removing the part files
    // that nobody holds and that are older than kStaleAge. Throws PartFileError.
    static PartFile CreateIn(const std::string& folder);
    ~PartFile();
    PartFile(PartFile&& other) noexcept;
    PartFile& operator=(PartFile&& other) noexcept;
    PartFile(const PartFile&) = delete;
    PartFile& operator=(const PartFile&) = delete;

    const std::string& Path() const { return m_path; }
    bool Empty() const { return m_path.empty(); }

    // Moves the finished file to finalPath, or to the first free "name(N).ext" when another
    // file holds that name; an existing file is never replaced. Returns the name the file
    // now has. Throws PartFileError with the system's reason; the part file stays then.
    std::string Claim(const std::string& finalPath);
    // Puts the finished file in the place of finalPath, replacing what is there; the file
    // keeps the mode of the one it replaces. Throws PartFileError; the part file stays then.
    void Replace(const std::string& finalPath);
    // Removes the file now.
    void Discard();

    // A part file that nobody holds is a left-over only when it is this old: on a folder
    // shared between machines a live writer's lock may not be seen.
    static constexpr std::chrono::hours kStaleAge{1};

private:
    PartFile(std::string path, int lock) : m_path(std::move(path)), m_lock(lock) {}

    std::string m_path;
    int m_lock = -1;  // the open file that holds the lock
};

// Removes the part files in folder that no live writer holds and that are older than
// PartFile::kStaleAge.
void RemoveStalePartFiles(const std::string& folder);

// The permission bits a new plain file of the user gets: 0666 less the process's umask.
unsigned NewFileMode();

}  // namespace mw
