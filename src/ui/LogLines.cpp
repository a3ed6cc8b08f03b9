/*
 * Formats a library message as "#thread.level: text" and later reads the level back out of that
 * text, so the log window can filter stored lines by their text alone; any line without that
 * prefix counts as the program's own.
 */
#include "LogLines.h"

#include <QRegularExpression>

namespace mw {

QString LibraryLogLine(std::uint32_t threadId, TLogLevel level, const QString& text) {
    return QString("#%1.%2: %3").arg(threadId).arg(static_cast<int>(level)).arg(text);
}

bool ShownByDefault(const QString& line) {
    static const QRegularExpression kLibraryLine(R"(^#\d+\.(\d): )");
    const QRegularExpressionMatch match = kLibraryLine.match(line);
    return !match.hasMatch() || match.captured(1).toInt() <= llWarning;
}

}  // namespace mw
