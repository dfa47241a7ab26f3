// Characters of screen cells for painting: a GBK (or, on BIG5-shown sites, BIG5) double-byte
// pair to the one character it paints, and single bytes to what a terminal shows for them.
// The tables are built once from iconv and shared by every view.
#pragma once

#include <cstdint>

enum class CellCodePage { Gbk, Big5 };

// The character of a double-byte pair; 0 when the pair has none in that code page.
char32_t PairToChar(std::uint8_t lead, std::uint8_t trail, CellCodePage page);
// The character a single byte shows: printable ASCII as itself, everything else a space.
char32_t SingleByteChar(std::uint8_t byte);
