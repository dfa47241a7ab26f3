// What each button of the open-URL dialog does with the link text, apart from the window so
// that it can be tried without a display. Each returns true when it acted (the dialog then
// closes) and false when the text was refused (the dialog stays open).
//
// A typed text never reaches a shell: every target goes through the link opener, which only
// opens the schemes a link may have, and outside programs get the text as one argument.
#pragma once

#include <string>
#include <string_view>

// "&IE": a new browser window; "telnet://", "ftp://" and "mailto:" texts are refused.
bool UrlDlgOpenInIE(std::string_view text);
// "&http": the same refusals; "http://" goes in front of a dotted text without a scheme or a
// blank (AutoURLHeader); only an http or https address is then opened, by UrlProg when set,
// else through the desktop.
bool UrlDlgOpenHttp(std::string_view text);
// The address "&http" would open for the text, or empty when it refuses it.
std::string UrlDlgHttpTarget(std::string_view text);
// "&ftp": the FTP program, else the desktop.
bool UrlDlgOpenFtp(std::string_view text);
// "&telnet/bbs": a new session on port 23 unless the text is a web, FTP or mail address.
bool UrlDlgOpenTelnet(std::string_view text);
// "连接(&O)": opened by its scheme.
bool UrlDlgOpenLink(std::string_view text);
