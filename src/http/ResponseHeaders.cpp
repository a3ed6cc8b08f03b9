/*
 * Collects the header lines of an HTTP response one at a time and answers lookups on them. A
 * status line starts a fresh block, so after interim or redirect answers only the latest
 * response's headers remain. The blank line that ends a block is reported to the caller rather
 * than stored.
 */
#include "ResponseHeaders.h"

#include "core/UtilFuncs.h"

namespace mw {

namespace {

std::string_view StripLineEnd(std::string_view line) {
    while (!line.empty() && (line.back() == '\n' || line.back() == '\r')) {
        line.remove_suffix(1);
    }
    return line;
}

}  // namespace

// Returns true only for a blank line, which ends a header block; every other line is kept and
// gives false.
bool TResponseHeaders::AddLine(std::string_view line) {
    line = StripLineEnd(line);
    if (line.empty()) {
        return true;
    }
    // A new status line starts a new response, so the previous block's lines are dropped.
    if (line.substr(0, 5) == "HTTP/") {
        m_lines.clear();
    }
    m_lines.emplace_back(line);
    return false;
}

void TResponseHeaders::Clear() {
    m_lines.clear();
}

// Searches the lines in order and returns the value of the first line whose trimmed name matches
// under SameText. A value whose length plus one exceeds kQueryBufferSize is reported as absent.
std::optional<std::string> TResponseHeaders::Value(std::string_view name) const {
    for (const std::string& line : m_lines) {
        const std::size_t colon = line.find(':');
        if (colon == std::string::npos ||
            !SameText(Trim(std::string_view(line).substr(0, colon)), name)) {
            continue;
        }
        const std::string_view value = Trim(std::string_view(line).substr(colon + 1));
        if (value.size() + 1 > kQueryBufferSize) {
            return std::nullopt;
        }
        return std::string(value);
    }
    return std::nullopt;
}

// Each stored line is followed by CRLF; the closing blank line is never stored, so it is not in
// the output.
std::string TResponseHeaders::RawCRLF() const {
    std::string text;
    for (const std::string& line : m_lines) {
        text += line;
        text += "\r\n";
    }
    return text;
}

// Takes the text after the first `="` and drops its last character, the closing quote: `Basic
// realm="files"` gives files. Without `="` the whole input comes back.
std::string RealmOf(std::string_view authenticate) {
    const std::size_t quote = authenticate.find("=\"");
    if (quote == std::string_view::npos) {
        return std::string(authenticate);
    }
    std::string_view realm = authenticate.substr(quote + 2);
    if (!realm.empty()) {
        realm.remove_suffix(1);
    }
    return std::string(realm);
}

}  // namespace mw
