// Screen text without its escape sequences.
#pragma once

#include <string>
#include <string_view>

// Removes escape sequences (ESC up to the first byte of "ABCDGHIJKLMPRUfghjklmnprsuy@"; a
// cursor-forward ESC [ n C becomes n spaces), then trims spaces and tabs from the end of every
// line and joins the lines with CR LF. The result may be longer than the input.
std::string StripAnsi(std::string_view text);
void StripAnsiInPlace(std::string& text);
