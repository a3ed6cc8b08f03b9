/*
 * Supplies the string and path helpers the program shares: file-name splitting around the last
 * separator and last dot, checking and numbering of output names, time formatting and a
 * button-grid layout. Case handling and trimming work byte by byte on ASCII only, so UTF-8 bytes
 * above 127 pass through unchanged. ExtensionDot is the one rule behind FileNameWithoutExt,
 * FileExtension and NumberedFileName.
 */
#include "UtilFuncs.h"

#include <sys/stat.h>
#include <unistd.h>

#include <array>
#include <cinttypes>
#include <cstdio>
#include <string>

namespace mw {

namespace {

// The nine characters IsValidFileName rejects and SanitizeFileName replaces; sharing one list
// keeps the two in agreement.
constexpr std::string_view kInvalidFileNameChars = "\\/:*?\"<>|";

char LowerChar(char c) {
    return (c >= 'A' && c <= 'Z') ? static_cast<char>(c - 'A' + 'a') : c;
}

char UpperChar(char c) {
    return (c >= 'a' && c <= 'z') ? static_cast<char>(c - 'a' + 'A') : c;
}

// The same six characters isspace accepts in the C locale, with no dependence on the current
// locale.
bool IsBlank(char c) {
    return c == ' ' || c == '\t' || c == '\r' || c == '\n' || c == '\v' || c == '\f';
}

// Index of the dot that starts the extension of the file-name part, or npos.
std::size_t ExtensionDot(std::string_view path) {
    // A name starting with a dot is all extension: ".bashrc" gives dot 0, so FileExtension returns
    // ".bashrc" and FileNameWithoutExt returns "".
    const std::size_t dot = path.find_last_of('.');
    if (dot == std::string_view::npos) {
        return dot;
    }
    const std::size_t sep = path.find_last_of(kPathSeparator);
    // In "/my.dir/file" the last separator comes after the dot, so the dot belongs to a folder and
    // npos is returned.
    if (sep != std::string_view::npos && sep > dot) {
        return std::string_view::npos;
    }
    return dot;
}

}  // namespace

std::string WithTrailingBackslash(std::string_view path) {
    std::string result(path);
    if (!result.empty() && result.back() != kPathSeparator) {
        result += kPathSeparator;
    }
    return result;
}

std::string ProgramDir() {
    std::string buffer(4096, '\0');
    const ssize_t length = readlink("/proc/self/exe", buffer.data(), buffer.size());
    // readlink adds no terminator and truncates silently, so a length filling the whole buffer is
    // treated like an error, giving "./".
    if (length <= 0 || static_cast<std::size_t>(length) >= buffer.size()) {
        return "./";
    }
    buffer.resize(static_cast<std::size_t>(length));
    return ExtractFilePath(buffer);
}

std::string FileUrl(std::string_view path) {
    constexpr char kHex[] = "0123456789ABCDEF";
    std::string url = "file://";
    for (const char ch : path) {
        const auto byte = static_cast<unsigned char>(ch);
        const bool plain = (ch >= 'a' && ch <= 'z') || (ch >= 'A' && ch <= 'Z') ||
                           (ch >= '0' && ch <= '9') ||
                           std::string_view("/-._~").find(ch) != std::string_view::npos;
        if (plain) {
            url += ch;
        } else {
            url += '%';
            url += kHex[byte >> 4];
            url += kHex[byte & 0x0f];
        }
    }
    return url;
}

std::string FileNameWithoutExt(std::string_view path) {
    return std::string(path.substr(0, ExtensionDot(path)));
}

std::string FileExtension(std::string_view path) {
    const std::size_t dot = ExtensionDot(path);
    return dot == std::string_view::npos ? std::string() : std::string(path.substr(dot));
}

std::string ExtractFileName(std::string_view path) {
    const std::size_t sep = path.find_last_of(kPathSeparator);
    return std::string(sep == std::string_view::npos ? path : path.substr(sep + 1));
}

std::string ExtractFilePath(std::string_view path) {
    const std::size_t sep = path.find_last_of(kPathSeparator);
    return sep == std::string_view::npos ? std::string() : std::string(path.substr(0, sep + 1));
}

bool HasAnyChar(std::string_view text, std::string_view chars) {
    return text.find_first_of(chars) != std::string_view::npos;
}

bool IsValidFileName(std::string_view name) {
    return !name.empty() && !HasAnyChar(name, kInvalidFileNameChars);
}

std::string SanitizeFileName(std::string_view name) {
    std::string result(name);
    for (char& c : result) {
        if (kInvalidFileNameChars.find(c) != std::string_view::npos) {
            c = '_';
        }
    }
    return result;
}

bool PathExists(std::string_view path) {
    struct stat info {};
    // lstat does not follow links, so a dangling symbolic link still counts as existing.
    return lstat(std::string(path).c_str(), &info) == 0;
}

std::string NumberedFileName(std::string_view fileName, int number) {
    if (number == 0) {
        return std::string(fileName);
    }
    // A name without extension still gets the number: "clip" and 2 give "clip(2)".
    return FileNameWithoutExt(fileName) + "(" + std::to_string(number) + ")" +
           FileExtension(fileName);
}

std::string UniqueFileName(std::string_view fileName, std::string_view folder,
                           const std::function<bool(const std::string&)>& alsoTaken) {
    const std::string dir = WithTrailingBackslash(folder);
    const auto taken = [&](const std::string& path) {
        return PathExists(path) || (alsoTaken && alsoTaken(path));
    };
    // Tries the plain name, then (1) up to (32767), checking both the disk and alsoTaken; if all
    // are taken, name(32768) is returned unchecked.
    for (int i = 0; i <= kLastFileNumber; ++i) {
        std::string candidate = NumberedFileName(fileName, i);
        if (!taken(dir + candidate)) {
            return candidate;
        }
    }
    return NumberedFileName(fileName, kLastFileNumber + 1);
}

std::string FormatSecondsShort(std::int64_t seconds) {
    char text[64];
    // Precision on an integer conversion is a minimum digit count, so hours print with at least
    // one digit here and at least two in FormatSecondsLong: 36000 s gives "10:00:00" in both.
    std::snprintf(text, sizeof text, "%.1" PRId64 ":%.2" PRId64 ":%.2" PRId64, seconds / 3600,
                  seconds / 60 % 60, seconds % 60);
    return text;
}

std::string FormatSecondsLong(std::int64_t seconds) {
    char text[64];
    std::snprintf(text, sizeof text, "%.2" PRId64 ":%.2" PRId64 ":%.2" PRId64, seconds / 3600,
                  seconds / 60 % 60, seconds % 60);
    return text;
}

std::string FormatMicroseconds(std::int64_t microseconds) {
    const std::int64_t seconds = microseconds / 1000000;
    // The sub-second part in milliseconds: 3725500000 us leaves 500000, times 1000 over 1000000
    // gives 500.
    const std::int64_t milliseconds = microseconds % 1000000 * 1000 / 1000000;
    char text[80];
    std::snprintf(text, sizeof text, "%.2" PRId64 ":%.2" PRId64 ":%.2" PRId64 ".%.3" PRId64,
                  seconds / 60 / 60, seconds / 60 % 60, seconds % 60, milliseconds);
    return text;
}

CellRect GridCellRect(int pageWidth, int topOrigin, int leftOrigin, int cellIndex, int cellWidth,
                      int cellHeight, int verticalGap, int horizontalGap) {
    // Columns are how many cell widths fit after the left origin and one gap, with at least one
    // column: pageWidth 500, leftOrigin 10, horizontalGap 10 and cellWidth 100 give 4.
    int columns = cellWidth > 0 ? (pageWidth - leftOrigin - horizontalGap) / cellWidth : 0;
    if (columns <= 0) {
        columns = 1;
    }
    // With 4 columns, cell 5 lands in column 1, row 1: Left 10 + 110 = 120, Right 120 + 100 + 10 =
    // 230, so each rectangle includes its trailing gaps.
    const int column = cellIndex % columns;
    const int row = cellIndex / columns;
    CellRect rect;
    rect.Left = leftOrigin + column * (cellWidth + horizontalGap);
    rect.Top = topOrigin + row * (cellHeight + verticalGap);
    rect.Right = rect.Left + cellWidth + horizontalGap;
    rect.Bottom = rect.Top + cellHeight + verticalGap;
    return rect;
}

bool IsMediaExtension(std::string_view extension) {
    static constexpr std::array<std::string_view, 49> kMediaExtensions = {
        ".mp3",  ".aac",  ".wav", ".wma", ".cda",  ".flac", ".m4a",  ".mid", ".mka",  ".mp2",
        ".mpa",  ".mpc",  ".ape", ".ofr", ".ogg",  ".ra",   ".wv",   ".tta", ".ac3",  ".dts",
        ".opus", ".aiff", ".oga", ".avi", ".avm",  ".asf",  ".wmv",  ".avs", ".flv",  ".mkv",
        ".mov",  ".3gp",  ".mp4", ".mpg", ".dat",  ".ogm",  ".vob",  ".rm",  ".rmvb", ".ts",
        ".tp",   ".ifo",  ".nsv", ".swf", ".webm", ".m4v",  ".m2ts", ".ogv", ".3g2"};
    // Lowercasing first lets ".MP3" match; the leading dot is required, so "mp3" matches nothing.
    const std::string lower = LowerCase(extension);
    for (std::string_view known : kMediaExtensions) {
        if (lower == known) {
            return true;
        }
    }
    return false;
}

std::string LowerCase(std::string_view text) {
    std::string result(text);
    for (char& c : result) {
        c = LowerChar(c);
    }
    return result;
}

std::string UpperCase(std::string_view text) {
    std::string result(text);
    for (char& c : result) {
        c = UpperChar(c);
    }
    return result;
}

// Different lengths fail at once; otherwise bytes compare after ASCII lowercasing only.
bool SameText(std::string_view a, std::string_view b) {
    if (a.size() != b.size()) {
        return false;
    }
    for (std::size_t i = 0; i < a.size(); ++i) {
        if (LowerChar(a[i]) != LowerChar(b[i])) {
            return false;
        }
    }
    return true;
}

// Returns a view into the argument, so the caller's string must outlive the result.
std::string_view Trim(std::string_view text) {
    std::size_t begin = 0;
    std::size_t end = text.size();
    while (begin < end && IsBlank(text[begin])) {
        ++begin;
    }
    while (end > begin && IsBlank(text[end - 1])) {
        --end;
    }
    return text.substr(begin, end - begin);
}

}  // namespace mw
