/*
 * Writes output under a locked hidden part name and then moves it into place. CreateIn sweeps
 * stale part files and makes a new locked one. Claim or Replace then gives the file its mode and
 * moves it to its final name, releasing the lock. Discard, also run by the destructor, removes a
 * part file that was never placed. m_path and m_lock are cleared together once the file is placed
 * or removed, so a later Discard touches nothing.
 */
#include "core/PartFile.h"

#include <dirent.h>
#include <fcntl.h>
#include <sys/file.h>
#include <sys/stat.h>
#include <unistd.h>

#include <cerrno>
#include <cstdio>
#include <cstring>
#include <fstream>
#include <memory>
#include <vector>

#include "core/UtilFuncs.h"

namespace mw {

namespace {

constexpr std::string_view kPrefix = ".mw-";
constexpr std::string_view kSuffix = ".part";
constexpr std::size_t kRandomLength = 8;

// Matches only names of the exact generated length, so a user's file merely starting with ".mw-"
// and ending in ".part" is not swept.
bool IsPartFileName(std::string_view name) {
    return name.size() == kPrefix.size() + kRandomLength + kSuffix.size() &&
           name.starts_with(kPrefix) && name.ends_with(kSuffix);
}

// A numbered name that no longer fits the file system's name limit gives up the end of its
// stem, on a character boundary, rather than the number or the extension.
std::string FitName(const std::string& fileName, int number) {
    constexpr std::size_t kNameMax = 255;
    std::string name = NumberedFileName(fileName, number);
    // Number 0 is taken as given; only a numbered name is trimmed.
    if (name.size() <= kNameMax || number == 0) {
        return name;
    }
    const std::string extension = FileExtension(fileName);
    std::string stem = FileNameWithoutExt(fileName);
    const std::size_t over = name.size() - kNameMax;
    std::size_t keep = stem.size() > over ? stem.size() - over : 0;
    // stem[keep] is the first byte dropped; while it is a UTF-8 continuation byte, the cut moves
    // back to the start of its character. A stem of 10 bytes and 3 over keeps 7, fewer if byte 7
    // continues a character.
    while (keep > 0 && (static_cast<unsigned char>(stem[keep]) & 0xC0) == 0x80) {
        --keep;
    }
    stem.resize(keep);
    return NumberedFileName(stem + extension, number);
}

// Moves from to to unless to exists. Filesystems without the no-replace rename get a hard
// link, which fails on an existing name just the same, and an unlink.
int MoveWithoutReplacing(const std::string& from, const std::string& to) {
    if (renameat2(AT_FDCWD, from.c_str(), AT_FDCWD, to.c_str(), RENAME_NOREPLACE) == 0) {
        return 0;
    }
    // Only "not supported" falls back; any other error, EEXIST included, is returned as is.
    if (errno != EINVAL && errno != ENOSYS) {
        return errno;
    }
    // link fails with EEXIST when to exists, which keeps the no-replace rule; after it the file
    // has both names until the unlink.
    if (link(from.c_str(), to.c_str()) != 0) {
        return errno;
    }
    unlink(from.c_str());
    return 0;
}

// Removes a left-over when nobody holds it: the lock taken here is the proof.
void RemoveIfStale(const std::string& path, std::chrono::system_clock::time_point now) {
    // O_NOFOLLOW keeps a link planted under a part name from being followed; O_NONBLOCK keeps the
    // open from waiting.
    const int fd = open(path.c_str(), O_RDONLY | O_CLOEXEC | O_NOFOLLOW | O_NONBLOCK);
    if (fd < 0) {
        return;
    }
    struct stat info {};
    const bool old =
        fstat(fd, &info) == 0 && S_ISREG(info.st_mode) &&
        std::chrono::system_clock::from_time_t(info.st_mtime) + PartFile::kStaleAge < now;
    // A non-blocking lock fails while another writer holds the file, so only an unheld, old
    // regular file is unlinked; closing the descriptor releases the lock.
    if (old && flock(fd, LOCK_EX | LOCK_NB) == 0) {
        unlink(path.c_str());
    }
    close(fd);
}

}  // namespace

unsigned NewFileMode() {
    // The umask can only be read by setting it, which races with other threads; the kernel
    // tells it without that.
    std::ifstream status("/proc/self/status");
    std::string line;
    while (std::getline(status, line)) {
        if (line.starts_with("Umask:")) {
            // The line reads like "Umask:\t0022"; stoul in base 8 skips the tab, and 0022 gives
            // 0644.
            return 0666u & ~static_cast<unsigned>(std::stoul(line.substr(6), nullptr, 8));
        }
    }
    // Used when the status file cannot be read or has no Umask line.
    return 0644u;
}

void RemoveStalePartFiles(const std::string& folder) {
    // The sweep runs in the working folder when folder is empty.
    const std::string dir = folder.empty() ? std::string("./") : WithTrailingBackslash(folder);
    std::unique_ptr<DIR, int (*)(DIR*)> listing(opendir(dir.c_str()), &closedir);
    if (!listing) {
        return;
    }
    const auto now = std::chrono::system_clock::now();
    while (const dirent* entry = readdir(listing.get())) {
        if (IsPartFileName(entry->d_name)) {
            RemoveIfStale(dir + entry->d_name, now);
        }
    }
}

PartFile PartFile::CreateIn(const std::string& folder) {
    RemoveStalePartFiles(folder);
    const std::string dir = folder.empty() ? std::string() : WithTrailingBackslash(folder);
    const std::string pattern =
        dir + std::string(kPrefix) + std::string(kRandomLength, 'X') + std::string(kSuffix);
    std::vector<char> name(pattern.begin(), pattern.end());
    name.push_back('\0');
    // The random part is six letters from the library; two more come from here.
    const std::size_t extra = pattern.size() - kSuffix.size() - kRandomLength;
    static constexpr char kLetters[] = "abcdefghijklmnopqrstuvwxyz0123456789";
    const unsigned long seed =
        static_cast<unsigned long>(getpid()) ^
        static_cast<unsigned long>(std::chrono::steady_clock::now().time_since_epoch().count());
    // Two base-36 digits of the seed: seed 1000 gives 'm' (1000 % 36 = 28) and 'a' (27 % 36 = 0).
    name[extra] = kLetters[seed % 36];
    name[extra + 1] = kLetters[(seed / 36) % 36];
    const int fd = mkostemps(name.data(), static_cast<int>(kSuffix.size()), O_CLOEXEC);
    if (fd < 0) {
        throw PartFileError(std::strerror(errno));
    }
    // The lock is taken straight after creation; if it fails, the new file is removed before
    // throwing.
    if (flock(fd, LOCK_EX | LOCK_NB) != 0) {
        const int error = errno;
        unlink(name.data());
        close(fd);
        throw PartFileError(std::strerror(error));
    }
    return PartFile(name.data(), fd);
}

PartFile::~PartFile() {
    Discard();
}

PartFile::PartFile(PartFile&& other) noexcept
    : m_path(std::move(other.m_path)), m_lock(other.m_lock) {
    other.m_path.clear();
    other.m_lock = -1;
}

PartFile& PartFile::operator=(PartFile&& other) noexcept {
    if (this != &other) {
        Discard();
        m_path = std::move(other.m_path);
        m_lock = other.m_lock;
        other.m_path.clear();
        other.m_lock = -1;
    }
    return *this;
}

std::string PartFile::Claim(const std::string& finalPath) {
    // The mode is set before the move, so the file appears under its final name already with it.
    if (fchmod(m_lock, NewFileMode()) != 0) {
        throw PartFileError(std::strerror(errno));
    }
    const std::string folder = ExtractFilePath(finalPath);
    const std::string fileName = ExtractFileName(finalPath);
    for (int number = 0;; ++number) {
        const std::string candidate = folder + FitName(fileName, number);
        // Tries the given name first, then numbered names, until one is free.
        const int error = MoveWithoutReplacing(m_path, candidate);
        if (error == 0) {
            close(m_lock);
            m_lock = -1;
            m_path.clear();
            return candidate;
        }
        // Any error but a taken name, or running out of numbers, throws with m_path and m_lock
        // untouched, so the part file stays and Discard can still remove it.
        if (error != EEXIST || number >= kLastFileNumber) {
            throw PartFileError(std::strerror(error));
        }
    }
}

void PartFile::Replace(const std::string& finalPath) {
    struct stat existing {};
    const unsigned mode = stat(finalPath.c_str(), &existing) == 0 && S_ISREG(existing.st_mode)
                              ? existing.st_mode & 07777
                              : NewFileMode();
    // rename replaces an existing finalPath in one step, so readers see either the old or the new
    // file.
    if (fchmod(m_lock, mode) != 0 || rename(m_path.c_str(), finalPath.c_str()) != 0) {
        throw PartFileError(std::strerror(errno));
    }
    close(m_lock);
    m_lock = -1;
    m_path.clear();
}

void PartFile::Discard() {
    // Clearing the path after Claim or Replace is what stops this unlink from removing the placed
    // file.
    if (!m_path.empty()) {
        unlink(m_path.c_str());
        m_path.clear();
    }
    if (m_lock >= 0) {
        close(m_lock);
        m_lock = -1;
    }
}

}  // namespace mw
