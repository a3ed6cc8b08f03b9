/*
 * Keeps one scratch folder per process for the fuzz targets, made on first use under TMPDIR or
 * /tmp and removed when static objects are destroyed. ScratchFile names paths in it, ClearScratch
 * empties it between inputs, and WriteFile fills files there.
 */
#include "FuzzFiles.h"

#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <stdexcept>

namespace mw::fuzz {

namespace {

class ScratchDir {
public:
    ScratchDir() {
        const char* base = std::getenv("TMPDIR");
        std::string pattern = std::string(base && *base ? base : "/tmp") + "/mw-fuzz-XXXXXX";
        // mkdtemp replaces XXXXXX in place, so pattern becomes the created folder's path.
        if (mkdtemp(pattern.data()) == nullptr) {
            throw std::runtime_error("cannot make a scratch folder in " + pattern);
        }
        m_path = pattern;
    }
    ~ScratchDir() {
        // Errors are ignored so that the destructor cannot throw.
        std::error_code ignored;
        std::filesystem::remove_all(m_path, ignored);
    }
    ScratchDir(const ScratchDir&) = delete;
    ScratchDir& operator=(const ScratchDir&) = delete;

    const std::string& Path() const { return m_path; }

private:
    std::string m_path;
};

const ScratchDir& Scratch() {
    // Made on the first call with thread-safe initialisation, and destroyed at normal exit.
    static const ScratchDir dir;
    return dir;
}

}  // namespace

std::string ScratchFile(std::string_view name) {
    return Scratch().Path() + "/" + std::string(name);
}

void ClearScratch() {
    for (const auto& entry : std::filesystem::directory_iterator(Scratch().Path())) {
        std::filesystem::remove_all(entry.path());
    }
}

void WriteFile(const std::string& path, std::string_view data) {
    std::ofstream out(path, std::ios::binary | std::ios::trunc);
    out.write(data.data(), static_cast<std::streamsize>(data.size()));
    out.close();
    // Checked after close, so a failed final flush also counts as a failure.
    if (!out) {
        throw std::runtime_error("cannot write " + path);
    }
}

}  // namespace mw::fuzz
