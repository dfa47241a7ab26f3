// WScript.Shell's Run takes one command line; the program is started from an argument vector,
// never through a shell, so the line is split here by the usual command-line rules.
#pragma once

#include <QString>
#include <QStringList>

namespace vbs {

// Blanks separate arguments outside double quotes; quotes group (and are removed); "" inside
// quotes and \" anywhere are a literal quote; 2n backslashes before a quote are n backslashes
// and the quote groups; other backslashes stand as they are.
QStringList SplitCommandLine(const QString& line);

}  // namespace vbs
