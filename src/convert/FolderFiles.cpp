/*
 * Collects every regular file under a folder tree and splits them into media files and others by
 * extension, each list sorted by path. FindFolderFiles drives a FolderWalk: Walk lists one folder
 * in name order and hands each entry to Visit, which recurses back into Walk for subfolders. The
 * set of canonical folder paths already walked is the state that lets a folder reached twice be
 * entered only once. Sorted is called last and moves the result out.
 */
#include "FolderFiles.h"

#include <algorithm>
#include <filesystem>
#include <set>

#include "core/UtilFuncs.h"

namespace mw {

namespace {

namespace fs = std::filesystem;

class FolderWalk {
public:
    void Walk(const fs::path& folder) {
        std::error_code error;
        const fs::path real = fs::canonical(folder, error);
        // canonical resolves links, so two routes to one folder give the same key; a folder that
        // cannot be resolved is skipped.
        if (error || !m_walked.insert(real).second) {
            return;
        }
        // In name order, so that of two links to one folder the same one is always taken.
        std::vector<fs::path> entries;
        fs::directory_iterator entry(folder, error);
        // The listing stops at the first read error; entries gathered before it are still visited.
        for (const fs::directory_iterator end; !error && entry != end; entry.increment(error)) {
            entries.push_back(entry->path());
        }
        std::sort(entries.begin(), entries.end());
        for (const fs::path& path : entries) {
            Visit(path);
        }
    }

    FolderFiles Sorted() && {
        std::sort(m_found.Media.begin(), m_found.Media.end());
        std::sort(m_found.Others.begin(), m_found.Others.end());
        return std::move(m_found);
    }

private:
    void Visit(const fs::path& entry) {
        const std::string name = entry.filename().string();
        if (name.starts_with(".")) {
            return;
        }
        std::error_code error;
        // status follows symbolic links, so a link counts as what it points to; a broken link
        // fails here and is skipped.
        const fs::file_status status = fs::status(entry, error);
        if (error) {
            return;
        }
        if (fs::is_directory(status)) {
            Walk(entry);
        } else if (fs::is_regular_file(status)) {
            const std::string path = entry.string();
            (IsMediaExtension(FileExtension(path)) ? m_found.Media : m_found.Others)
                .push_back(path);
        }
    }

    std::set<fs::path> m_walked;
    FolderFiles m_found;
};

}  // namespace

FolderFiles FindFolderFiles(const std::string& folder) {
    FolderWalk walk;
    walk.Walk(folder);
    return std::move(walk).Sorted();
}

std::string NotMediaText(const std::string& name) {
    return name + ": not a media file";
}

}  // namespace mw
