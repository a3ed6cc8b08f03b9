/*
 * Splits pasted text into candidate lines and adds each one to the download list. A line is added
 * only if it parses as a site link and is not already listed in exactly that form. On either
 * problem, the ask callback decides whether the rest of the paste goes on. Remove deletes rows by
 * index and suggests the row to select next.
 */
#include "DownloadList.h"

#include <algorithm>

#include "SiteLink.h"

namespace mw {

bool IsYouTubeLink(std::string_view text) {
    return ParseSiteLink(text).has_value();
}

std::vector<std::string> SplitPastedLines(std::string_view text) {
    std::vector<std::string> lines;
    std::string line;
    for (std::size_t i = 0; i < text.size(); ++i) {
        const char c = text[i];
        if (c == '\r' || c == '\n') {
            if (!line.empty()) {
                lines.push_back(std::move(line));
            }
            line.clear();
            continue;
        }
        // A quoted run is copied whole, line breaks included. For a"x⏎y"b the result is the single
        // line a"x⏎y"b. A quote with no partner is kept as an ordinary character.
        if (c == '"' || c == '\'') {
            const std::size_t close = text.find(c, i + 1);
            if (close != std::string_view::npos) {
                line.append(text.substr(i, close - i + 1));
                i = close;
                continue;
            }
        }
        line.push_back(c);
    }
    if (!line.empty()) {
        lines.push_back(std::move(line));
    }
    return lines;
}

std::string NotALinkMessage(const std::string& link) {
    // The link and the notice are separated by the sequence "\n\r\n\r".
    return link + "\n\r\n\rThis is not a YouTube video link.";
}

std::string DuplicateLinkMessage(const std::string& link) {
    return link + "\n\r\n\rThis video is already in the download list.";
}

bool DownloadList::AddLink(const std::string& text, const AskFunction& ask) {
    if (!IsYouTubeLink(text)) {
        return ask(NotALinkMessage(text));
    }
    // Captions that differ only in letter case are different links.
    if (std::find(m_links.begin(), m_links.end(), text) != m_links.end()) {
        return ask(DuplicateLinkMessage(text));
    }
    m_links.push_back(text);
    return true;
}

void DownloadList::Paste(std::string_view text, const AskFunction& ask) {
    for (const std::string& line : SplitPastedLines(text)) {
        if (!AddLink(line, ask)) {
            return;
        }
    }
}

int DownloadList::Remove(const std::set<int>& rows) {
    int lowest = -1;
    // Deleting from the highest index down keeps the lower indexes valid. Out-of-range rows are
    // skipped, and a set holds no duplicates.
    for (auto it = rows.rbegin(); it != rows.rend(); ++it) {
        if (*it >= 0 && *it < static_cast<int>(m_links.size())) {
            m_links.erase(m_links.begin() + *it);
            lowest = *it;
        }
    }
    if (lowest < 0 || m_links.empty()) {
        return -1;
    }
    // Example: 5 links with rows {3,4} removed leaves lowest = 3 and size 3, so the result is
    // min(3, 2) = 2.
    return std::min(lowest, static_cast<int>(m_links.size()) - 1);
}

}  // namespace mw
