#pragma once

#include <QString>
#include <cstdint>

#include "engine/FFmpegLogger.h"

namespace mw {

// A media library's message as the log window shows it: "#<thread>.<level>: <text>".
QString LibraryLogLine(std::uint32_t threadId, TLogLevel level, const QString& text);

// Whether the log window shows a line while it hides the chatty library messages: every
// line of the program's own, and library messages of warning level or graver.
bool ShownByDefault(const QString& line);

}  // namespace mw
