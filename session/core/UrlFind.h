// The built-in link recogniser: web addresses, host names, e-mail addresses and IPv4
// addresses in one screen row, found from the cell under the mouse.
#pragma once

#include <functional>
#include <string>
#include <string_view>

// 10 double-byte text, 9 "%&+=?~", 5 "./:@", 4 "-_", 3 digits, 2 lower case, 1 upper case,
// 0 everything else (ends a link).
int UrlCharClass(unsigned char c);

struct UrlHit {
    std::string text;  // as it stands on the screen (at most 79 bytes)
    int left = 0;      // columns of the link on the row, right exclusive
    int right = 0;
    bool isIp = false;
    std::string ipText;  // the address to locate, at most 15 characters
};

// The link under column of row (W = width columns); false when there is none.
bool FindUrlInRow(std::string_view row, int width, int column, UrlHit& out);

// The hot-area text of a recognised link: "mailto:" put before an e-mail address.
std::string LinkTextForHotArea(const UrlHit& hit);
// Whether a link text names a picture (hover preview, picture download).
bool LinkNamesPicture(std::string_view text);

// IP addresses in a screen row (width columns of text) replaced by their location text, as
// the lookup gives it (empty or "IANA": left alone). fromOnly: only rows that begin with "※"
// and carry "[FROM: ". Returns the row unchanged when nothing was annotated.
std::string AnnotateIpRow(const std::string& row, int width, bool fromOnly,
                          const std::function<std::string(const std::string& ip)>& lookup);
