// Which font faces the system has, through fontconfig.
#pragma once

#include <string>
#include <string_view>
#include <vector>

// Windows character-set numbers the options and sites use.
constexpr int kAnsiCharset = 0;
constexpr int kDefaultCharset = 1;
constexpr int kGb2312Charset = 134;
constexpr int kChineseBig5Charset = 136;
// Whether fontconfig knows at least one font of that family (GBK face name) covering the
// character set's language; faces of 32 bytes or more give false. The faces found are kept in
// FontFaceList() until the next check.
bool FontExists(int charset, std::string_view face);
const std::vector<std::string>& FontFaceList();
