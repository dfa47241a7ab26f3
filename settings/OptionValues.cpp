/*
 * Converts stored option values to the item numbers of the controls that show them and back, and
 * completes file paths before they are stored. The two directions are not exact inverses: a value
 * without an item of its own is shown as a nearby or default one, and converting that item back
 * yields a different value.
 */
#include "settings/OptionValues.h"

#include "session/core/ProgramPaths.h"

const int kProtectTimeSeconds[kProtectTimeItems] = {0, 300, 900, 1800, 3600, 7200};

const CaretPreset kCaretPresets[kCaretPresetCount] = {
    {2, -5, false},
    {-10, 1, true},
    {1, -5, false},
    {-8, -5, true},
};

namespace {

constexpr int kCharSets[] = {0, 1, 2, 134, 136};
constexpr int kCharSetCount = int(sizeof kCharSets / sizeof kCharSets[0]);
constexpr int kDefaultCharSetItem = 1;

std::string Absolute(std::string path) {
    MakeAbsolutePath(path);
    return path;
}

}  // namespace

// Rounds up to the next preset: 301 gives item 2 (900 seconds), while anything above 7200 gives
// the last item.
int ProtectTimeItem(int seconds) {
    for (int i = 0; i < kProtectTimeItems; ++i)
        if (kProtectTimeSeconds[i] >= seconds) return i;
    return kProtectTimeItems - 1;
}

// An item outside the table, such as -1 for no selection, keeps the current seconds.
int ProtectTimeFromItem(int item, int current) {
    return item >= 0 && item < kProtectTimeItems ? kProtectTimeSeconds[item] : current;
}

int BoldWeightItem(int weight) {
    if (weight == 0) return 0;
    // Whole hundreds only: 650 gives item 6, which converts back to 600.
    if (weight >= 1 && weight <= 900) return weight / 100;
    return 7;
}

int BoldWeightFromItem(int item) {
    if (item == 0) return 0;
    if (item >= 1 && item <= 9) return item * 100;
    return 700;
}

int CharSetItem(int charSet) {
    for (int i = 0; i < kCharSetCount; ++i)
        if (i != kDefaultCharSetItem && kCharSets[i] == charSet) return i;
    return kDefaultCharSetItem;
}

int CharSetFromItem(int item) {
    return item >= 0 && item < kCharSetCount ? kCharSets[item] : kCharSets[kDefaultCharSetItem];
}

int AskDlgItem(int value) {
    if (value == -1) return 0;
    if (value >= 0 && value <= 3) return value + 1;
    // 4 belongs here, but so does any other unlisted value: 9 comes back as 4.
    return 5;
}

int AskDlgFromItem(int item) {
    if (item == 0) return -1;
    if (item >= 1 && item <= 5) return item - 1;
    return 3;
}

int CaretStyleOf(int height, int width, bool centred) {
    for (int i = 0; i < kCaretPresetCount; ++i) {
        const CaretPreset& p = kCaretPresets[i];
        if (p.height == height && p.width == width && p.centred == centred) return i;
    }
    return kCaretCustomStyle;
}

std::string StoredKeyTableFile(std::string shown) {
    return Absolute(shown.empty() ? "user/mycmds.txt" : std::move(shown));
}

std::string StoredScriptDir(std::string shown) {
    if (shown.empty())
        shown = "script";
    else if (shown.back() == '\\' || shown.back() == '/')
        shown.pop_back();
    return Absolute(std::move(shown));
}

std::string StoredMailWaveFile(std::string shown) {
    if (shown.empty()) shown = "CONTACT.WAV";
    // "0" must stay as it is, not become a path.
    return shown == "0" ? shown : Absolute(std::move(shown));
}
