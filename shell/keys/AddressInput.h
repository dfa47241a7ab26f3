// What one text typed into the address box does: connect to a telnet address or a site of the
// address book, send a repeated text to the active session, search the web, jump to a board
// through the script, or open a web address. Window-free: the frame gives the actions.
#pragma once

#include <functional>
#include <string>
#include <string_view>

struct AddressInputSettings {
    std::string homePage;       // opened for an empty text
    bool useGoogle = true;      // default engine G (else B)
    bool autoUrlHeader = true;  // "http://" in front of a dotted word
    bool shiftHeld = false;     // open in a new browser window
};

struct AddressInputActions {
    std::function<void(const std::string& address)> connectAddress;  // telnet, port 23
    std::function<bool(const std::string& name)> connectByName;      // true when the book has it
    std::function<void(const std::string& bytes)> sendToSession;
    std::function<bool()> pythonReady;
    std::function<void(const std::string& board)> gotoBoard;  // script function GotoBoard
    std::function<void(const std::string& address, bool newWindow)> open;
};

void RunAddressInput(std::string text, const AddressInputSettings& settings,
                     const AddressInputActions& actions);

// The search address of engine G (google) or B, with the text percent-encoded for a query.
std::string SearchAddress(std::string_view text, bool google);
