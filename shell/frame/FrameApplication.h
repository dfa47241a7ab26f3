// What the main frame asks of the application object above it: the application's own commands,
// opening an address, and what another start of the program handed over. The application
// object answers it; the frame reaches it through FrameApplication().
#pragma once

#include "session/core/SiteRecord.h"

#include <cstddef>
#include <cstdint>
#include <string>

class IFrameApplication {
public:
    // Application commands (quick connect, address book, reconnect, favourites, tips, about,
    // web pages). True when the id is one of them.
    virtual bool OnCommand(int id) = 0;
    // True for the ids OnCommand handles (their menu items stay enabled).
    virtual bool OnCommandKnown(int id) const = 0;
    // Looks the name up in the current user's address book and opens it.
    virtual bool ConnectByName(const std::string& name) = 0;
    // Builds a record from an address text ("bbs://", "telnet://", host[:port]) and opens it.
    virtual bool ConnectAddress(const std::string& address, int defaultPort, int siteKind) = 0;
    // Acts on an address another start handed over; false when there is none.
    virtual bool HandleCommandLineUrl(const std::string& argument) = 0;
    // Says that a datagram handed to the running copy (size bytes) was too long and cut, and so
    // not acted on; head is the start of the address it carried (GBK), or empty.
    virtual void TellCutDatagram(std::size_t size, const std::string& head) = 0;

protected:
    ~IFrameApplication() = default;
};

// The program's application object (defined with it).
IFrameApplication& FrameApplication();

// The record of the session opened last (the one Reconnect opens again), and whether it came
// from the quick-connect dialog; kept by the application, shown and saved by the frame.
extern SiteRecord g_currentSite;
extern std::uint8_t g_quickConnect;
