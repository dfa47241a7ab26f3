// Generated GBK streams shaped like what BBS hosts send, the same bytes on every run (fixed
// seeds), for the benchmarks that feed an emulator or a whole session.
#pragma once

#include <cstdint>
#include <string>

// Full 80x24 colour screens as a BBS draws them: positioned rows, a colour change every few
// cells, about 60 % double-byte GBK text, erase to end of line, and a scroll region that a few
// lines are pushed through.
std::string BbsScreens(int screens, std::uint32_t seed);
// Screens repeated until the stream holds at least the given number of bytes.
std::string BbsStreamOfSize(std::size_t bytes, std::uint32_t seed);
// Plain lines of mixed GBK and ASCII text ending in CR LF, as a shell or a log scrolls by.
std::string ScrollingLines(int lines, std::uint32_t seed);
