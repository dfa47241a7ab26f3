// What the program's one command-line argument asks for.
//
// The argument comes from the user or, through the "bbs" URL handler, from any web page, so an
// address is checked before it can reach a connection or the SSH helper's command line.
#pragma once

#include <string>

struct CommandLineAction {
    enum Kind {
        None,      // no argument
        Address,   // open text as an address (a "bbs://" or "telnet://" URL), default port 23
        SiteName,  // look text up in the address book
        Invalid,   // a URL whose host or port is not acceptable; text is the argument
    };
    Kind kind = None;
    std::string text;
};

// The host and port of an address URL ("bbs://host[:port][/]", "telnet://host[:port][/]").
struct UrlHostPort {
    std::string host;
    int port = 23;
};

// True when the URL's host is not empty, does not begin with "-" and holds no blank or control
// byte, and its port (when given) is a decimal number from 1 to 65535. IPv6 hosts are accepted
// in brackets ("[::1]:23") and bare without a port ("::1"). Fills out when given.
bool ParseAddressUrl(const std::string& url, UrlHostPort* out = nullptr);

// Decides what the argument means: "bbs://" with a dotted plain-ASCII host is an address;
// "bbs://" followed by a name (double-byte bytes, or no dot) is a site name; "telnet://" is
// an address; anything else is a site name. Scheme prefixes are compared without letter case.
CommandLineAction ClassifyCommandLineArgument(const std::string& arg);
