// Delimited fields, and host addresses: scheme, host and port, and dotted IPv4 numbers.
#pragma once

#include <cstddef>
#include <string>
#include <string_view>

// The field from start up to the next delimiter not preceded by a backslash, trimmed of white
// space into out; returns the index after the delimiter (length + 1 at the end).
std::size_t NextDelimitedField(std::string_view text, std::string& out, char delimiter,
                               std::size_t start);
// Splits "scheme://host:port". An IPv6 literal (only hex digits, ":" and ".", more than one
// ":") stays whole with result 0, with or without a scheme before it. Otherwise scheme gets the
// part before "://" (else it is left empty), text keeps the host and the result is the decimal
// port after the first ":" (0 when missing, not a number or above 65535); a host of an IPv6
// literal in brackets loses them and its port is the one after the closing bracket.
int ParseHostPort(std::string& text, std::string& scheme);
// Only hex digits, ":" and "." with more than one ":": an IPv6 address written without brackets.
bool IsIpv6Literal(std::string_view text);
// The address of a host as ParseHostPort reads it back: "scheme://" when there is a scheme, the
// host, and ":port" for a port above 0, with an IPv6 host then in brackets (bare without a port,
// so that "[::1]" and "::1" name one site).
std::string AddressText(std::string_view scheme, std::string_view host, int port);
// The host part of an address (after "@" followed by a digit, else after "://", else from the
// start) cut at NUL, "/", ":" or "@" (at most 17 bytes into hostOut) and its dotted decimal
// parts counted: the count, -1 for a part with other characters, -2 for "a.b.c.*".
int CountIpv4Parts(std::string_view text, std::string* hostOut = nullptr);
// Exactly four decimal parts 0..255 within the first 15 characters, starting with a digit.
bool IsDottedIpv4(std::string_view text);
