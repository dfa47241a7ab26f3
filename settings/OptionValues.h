// What the system options pages show for an option and what they store back, where the two
// differ: the away-time list, the bold weight and font character set lists, the stall answer
// list, the caret presets and the stored form of the file options. No window is needed here.
#pragma once

#include <string>

// The away-time list: "从不", "5 分钟", "15分钟", "30分钟", "1 小时", "2 小时".
constexpr int kProtectTimeItems = 6;
extern const int kProtectTimeSeconds[kProtectTimeItems];
// The first item whose seconds are not below the value; the last one above two hours.
int ProtectTimeItem(int seconds);
// The seconds of an item; an item outside the list (nothing selected) keeps current.
int ProtectTimeFromItem(int item, int current);

// Bold weight radio: item n stands for the weight 100 * n, item 0 for "any".
int BoldWeightItem(int weight);
int BoldWeightFromItem(int item);

// Font character set radio: "ANSI", "DEFAULT", "SYMBOL", "GB2312", "CHINESEBIG5".
int CharSetItem(int charSet);
int CharSetFromItem(int item);

// The download stall answer radio: items 0 .. 5 stand for -1 (ask), 0, 1, 2, 3, 4.
int AskDlgItem(int value);
int AskDlgFromItem(int item);

// The caret styles: height, width (negative: tenths of a double-byte character), centring.
struct CaretPreset {
    int height;
    int width;
    bool centred;
};
constexpr int kCaretPresetCount = 4;
constexpr int kCaretCustomStyle = 4;
extern const CaretPreset kCaretPresets[kCaretPresetCount];
// The first preset equal to the three values, else kCaretCustomStyle.
int CaretStyleOf(int height, int width, bool centred);

// The file options as the tree stores them: an empty text gives the default, the script
// folder loses one trailing separator, and the result is made absolute ("0" for the mail sound
// means no sound and stays).
std::string StoredKeyTableFile(std::string shown);
std::string StoredScriptDir(std::string shown);
std::string StoredMailWaveFile(std::string shown);
