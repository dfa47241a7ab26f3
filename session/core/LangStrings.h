// The interface strings: the program's own string table and the active language pack's
// texts over it.
#pragma once

#include <functional>
#include <string>
#include <string_view>
#include <vector>

class QString;

// The text of a string-table id: the active language pack's entry when one answers (its
// two-character "\n" sequences become line feeds), else the built-in text; empty when unknown.
std::string LoadLangString(int id);
// The same text as widgets take it, and as UTF-8 (what the message-box helpers take).
QString LoadLangQString(int id);
std::string LoadLangUtf8(int id);
// Built-in texts are GBK; pieces register their own ids at start (UTF-8 source text).
void AddBuiltinString(int id, std::string_view utf8Text);
std::string BuiltinString(int id);
// The ids of every built-in string (the language-pack tool exports them all).
std::vector<int> BuiltinStringIds();
// The language-pack layer plugs in its lookup: the raw value of key "<id>" of section
// "String" of the active pack, or empty while the built-in language is active.
void SetLanguageStringLookup(std::function<std::string(int id)> lookup);
