// The bytes a terminal key sends. Their form depends on the site kind, on the BBS page the
// session shows and on the cells around the cursor (GBK pairs are moved over as a whole when
// the host leaves that to the client). Free of windows so the whole table is testable alone.
#pragma once

#include <functional>
#include <string>

enum class TermKey {
    None,
    F1,
    F2,
    F3,
    F4,
    F5,
    F6,
    F7,
    F8,
    F9,
    F10,
    F11,
    F12,
    PageUp,
    PageDown,
    End,
    Home,
    Left,
    Right,
    Up,
    Down,
    Insert,
    Delete,
};

struct TermKeyContext {
    int siteKind = 1;        // SiteType: 0 plain telnet, 1..5 BBS kinds
    int pageState = 0;       // page state of the recogniser
    bool dbcsAware = false;  // the client moves over GBK pairs itself
    bool shift = false;
    bool ctrl = false;
    std::string termType = "vt100";
    int cursorCol = 0;
    int cursorRow = 0;  // screen row of the cursor
    int lastLine = 23;  // newest line of the screen
    // 0 single byte, 1 lead, 2 trail of a GBK pair; screen row.
    std::function<int(int column, int row)> dbcsPart;
    // Column where a word move from `column` ends (see the emulator's word search).
    std::function<int(int column, int row, bool leftward)> wordBoundary;
};

// Bytes for one key press; empty when the key sends nothing through this table.
std::string TermKeyBytes(TermKey key, const TermKeyContext& ctx);

// The function-key forms alone (used by the table and by the menu's F-key commands).
std::string FunctionKeyBytes(int number, int siteKind);
