// User texts: the escaped form stored in settings and the bytes sent to a host, and the
// printable form of control bytes for the status bar.
#pragma once

#include <string>
#include <string_view>

// Turns a stored user text into the bytes sent to a host: backslash escapes (\n \r \t \e \a
// \b \\ \" \' \? \% \^), caret control codes (^@ .. ^_, ^a .. ^z), unescaped double quotes
// dropped. Reads up to the first NUL of the input; "^@" yields a NUL inside the result.
std::string UnescapeUserText(std::string_view text);
std::string UnescapeUserString(const std::string& text);

// The text made printable for the status bar: CR "\r", LF "\n", ESC "\x1b", space "_",
// Ctrl-L "^L".
std::string EscapeControlText(std::string_view text);

// The line ends of a text the program sends by itself (keys of its engines, a pasted text, a
// reply) made the session's Enter key, as the user's Enter press would send: each LF, and each
// CR LF pair as one line end, becomes enter. A CR standing alone stays a CR: who wrote it meant
// that byte.
std::string WithEnterKey(std::string_view text, char enter);
