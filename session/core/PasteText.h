// The window-free rules of pasting: the title of a pasted article, the two escape filters
// and the re-flow that joins a text's soft-wrapped lines and wraps it again at the user's
// width without splitting a GBK pair.
#pragma once

#include <cstddef>
#include <string>
#include <string_view>

// What ExtractPasteTitle found: kind 0 nothing usable, 1 the first line is the title, 2 a
// "发信人: ... 信区:" header with a "标  题: " line, 3 a "作者  ... 看板" header with a
// "标题  " line. bodyStart is where the article body starts in the text.
struct PasteTitle {
    int kind = 0;
    std::string title;
    std::size_t bodyStart = 0;
};
PasteTitle ExtractPasteTitle(std::string_view text, std::size_t maxLength);

// Colour paste: every ESC becomes the key with which the host's editor inserts one, Ctrl-U on
// Maple sites, else ESC ESC; a doubled ESC in the text counts as one.
std::string TypedEscapes(std::string_view text, bool maple);
// Plain paste: every escape sequence is dropped, up to and including its final byte.
std::string DropEscapes(std::string_view text);

// The option WarpNumber as the store keeps it: 10..255.
int ClampWarpSetting(int warpNumber);
// The width a re-flow wraps at: the setting clamped to 10..255, then to the terminal width.
int ReflowWidth(int warpNumber, int termWidth);
// Length of the longest line that ends with CR or LF (a last line without one is not counted).
int LongestBrokenLine(std::string_view text);
// The width the text was wrapped at, or 250 when it does not look soft-wrapped.
int SourceWrapWidth(std::string_view text);

struct ReflowOptions {
    int width = 76;            // target width
    std::string enter = "\r";  // the site's Enter text
    bool autoPara = false;     // WarpAutoPara
    bool plusSpace = false;    // WarpPlusSpace
};
// Joins lines whose length lies in sourceWidth..sourceWidth+2 and wraps at options.width.
std::string ReflowLines(std::string_view text, int sourceWidth, const ReflowOptions& options);

// text cut to at most max bytes, never between the bytes of a GBK pair.
std::string CutGbkAtPair(std::string_view text, std::size_t max);
