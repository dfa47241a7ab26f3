// Repair of garbled screen text: quoted-printable, HZ and Base64 lines are decoded, and GBK
// text shifted by a stray byte or sent as BIG5 is chosen and realigned by scoring candidate
// readings against a character-frequency table ("codech.frc").
//
// The table file: 32768 little-endian 32-bit weights; entry (lead - 0x80) * 256 + trail is the
// weight of the double-byte code lead, trail. A weight above 29 marks a common character.
#pragma once

#include <cstddef>
#include <cstdint>
#include <string>
#include <string_view>

namespace CharFrequencyFile {
constexpr size_t kEntries = 32768;
constexpr size_t kBytes = kEntries * 4;
static_assert(kEntries == 128 * 256);
}  // namespace CharFrequencyFile

// "=" and two hexadecimal digits become that byte; an "=" not followed by two digits stays.
std::string DecodeQuotedPrintable(std::string_view text);

// 1 + the start of the one Base64-looking run in the first 1000 bytes, or 0.
size_t FindBase64Run(std::string_view text);
// The text with that run decoded in place (zero bytes from padding end the text).
std::string DecodeBase64Run(std::string_view text);

// 0 plain 7-bit, 1 with bytes from 0x80, 2 quoted-printable, 3 HZ, 8 a Base64 run.
int ClassifyLine(std::string_view line);

// The frequency table, read once by the main window.
bool LoadGarbleTable(const std::string& path);
void FreeGarbleTable();
bool HasGarbleTable();

// The best product of pair weights over windows of five double-byte characters (0 without a
// table).
double ScoreGbText(std::string_view text);
// One pass mending text shifted by a stray byte.
void RealignGbText(std::string& line);
// The better of the GBK and the BIG5 reading, realigned.
void RepairLine(std::string& line);

// Repairs the text line by line (pieces of at most 99 bytes); line ends are kept.
std::string RepairGarbledText(std::string_view text);
// In place on a buffer; returns the new length (never more than the old one).
size_t RepairGarbledText(char* buffer, size_t length);
