/*
 * Routes a named option either to the task's own option table or, when the table has no row for
 * it, to the libraries' option set. A table row either has a handler, which gets the task, or has
 * its value stored straight into the task settings. ApplyExtOptions passes on only the parsed
 * lines whose name belongs to the requested group.
 */
#include "engine/options/OptionTable.h"
#include "engine/task/CustomFFmpeg.h"

namespace mw {

void TCustomFFmpeg::SetOption(std::string_view name, std::string_view value) {
    const OptionRow* row = FindOption(name);
    if (!row) {
        SetLibraryOption(name, value);
    } else if (row->Handler) {
        row->Handler(*this, name, value);
    } else {
        StoreOption(*row, m_settings, value);
    }
}

void TCustomFFmpeg::SetLibraryOption(std::string_view name, std::string_view value) {
    m_libraryOptions.Set(name, value, [this](AVMediaType type) { return PendingEncoder(type); });
    if (m_libraryOptions.DebugRequested()) {
        TFFLogger::Instance().SetLogLevel(llDebug);
    }
}

void TCustomFFmpeg::CheckBitRate(AVMediaType type) {
    // A value under 1000 most likely means a rate given in kbit/s, for example 800 meant as 800
    // kbit/s. Only a warning is logged, and the value is kept.
    if (m_libraryOptions.BitRate(type) < 1000) {
        Log(llWarning,
            "WARNING: The bitrate parameter is set too low. It takes bits/s as argument, not "
            "kbits/s");
    }
}

void TCustomFFmpeg::ApplyExtOptions(std::string_view text, OptionGroup group) {
    for (const OptionLine& line : ParseExtOptions(text)) {
        if (GroupOf(line.Name) == group) {
            SetOption(line.Name, line.Value);
        }
    }
}

}  // namespace mw
