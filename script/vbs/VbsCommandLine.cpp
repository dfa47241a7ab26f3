/*
 * Splits a command line in one pass, collecting characters into the current argument until an
 * unquoted blank or the end of the line closes it.
 */
#include "script/vbs/VbsCommandLine.h"

namespace vbs {

QStringList SplitCommandLine(const QString& line) {
    QStringList args;
    QString current;
    // inArgument is kept apart from the text so that "" yields an empty argument while blanks
    // alone yield none.
    bool inArgument = false, quoted = false;
    for (qsizetype i = 0; i < line.size();) {
        const QChar c = line[i];
        if (c == u'\\') {
            qsizetype n = 0;
            while (i < line.size() && line[i] == u'\\') ++n, ++i;
            inArgument = true;
            if (i < line.size() && line[i] == u'"') {
                // Three backslashes and a quote give one backslash and a literal quote; with two,
                // the quote is left for the next round to open or close a group.
                current += QString(n / 2, u'\\');
                if (n % 2 == 1) {
                    current += u'"';
                    ++i;
                }
            } else {
                current += QString(n, u'\\');
            }
        } else if (c == u'"') {
            inArgument = true;
            if (quoted && i + 1 < line.size() && line[i + 1] == u'"') {
                current += u'"';
                i += 2;
            } else {
                quoted = !quoted;
                ++i;
            }
        } else if (!quoted && (c == u' ' || c == u'\t')) {
            if (inArgument) args << current;
            current.clear();
            inArgument = false;
            ++i;
        } else {
            current += c;
            inArgument = true;
            ++i;
        }
    }
    if (inArgument) args << current;
    return args;
}

}  // namespace vbs
