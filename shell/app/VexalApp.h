// The application object: start-up and shut-down in their order, and the entry points through
// which every part of the program opens a session window.
#pragma once

#include "shell/desktop/SharedInstance.h"

#include <memory>

#include "session/core/SiteRecord.h"
#include "shell/frame/FrameApplication.h"

#include <QStringList>

#include <cstddef>
#include <cstdint>
#include <functional>
#include <string>

class CMainFrame;

class CVexalApp : public IFrameApplication {
public:
    // The start-up sequence up to the main window's showing; false ends the process before the
    // event loop. The rest of it (FinishStart) runs from the event loop after the first frame.
    bool InitInstance(const QStringList& arguments);
    // The Python host, the tip, the command line, the start event, the automatic connection
    // and the update check, in that order.
    void FinishStart();
    // After the main window closed: menus, the update thread (bounded wait). Returns the exit
    // code.
    int ExitInstance();
    // Joins the running copies (shared block, control port); false when this start must end
    // (another copy was woken instead). LeaveInstance undoes it on every way out.
    bool EnterInstance();
    void LeaveInstance();
    // The exit code of a start that InitInstance ended: 0 when a running copy took over what it
    // was given (a launcher that started it sees success), 1 when it failed.
    int RefusedStartCode() const { return m_handedOver ? 0 : 1; }

    // Opens a session window for a copy of the record (posted to the main frame). False when
    // the record's host is empty.
    bool OpenSession(const SiteRecord* site, bool applyModifierKeys);
    // Looks the name up in the current user's address book and opens it.
    bool ConnectByName(const std::string& name) override;
    // Builds a record from an address text ("bbs://", "telnet://", host[:port]) and opens it.
    bool ConnectAddress(const std::string& address, int defaultPort, int siteKind) override;
    // Acts on the command-line argument; false when there is none.
    bool HandleCommandLineUrl(const std::string& argument) override;
    // Says that a datagram handed to the running copy (size bytes) was too long and cut, and so
    // not acted on; head is the start of the address it carried (GBK), or empty.
    void TellCutDatagram(std::size_t size, const std::string& head) override;

    // Application commands (quick connect, address book, reconnect, favourites, tips, about,
    // web pages). True when the id is one of them.
    bool OnCommand(int id) override;
    // True for the ids OnCommand handles (their menu items stay enabled).
    bool OnCommandKnown(int id) const override;

    std::string m_commandLineArgument;  // the one plain argument, GBK
    bool m_hasArgument = false;
    int m_maximize = 1;  // [WinState] Maximize
    CMainFrame* m_mainWnd = nullptr;
    int m_sessionsRequested = 0;  // sessions OpenSession has asked the frame for
private:
    // A box about an address handed over (from the command line or by another start), also
    // said in the log, one at a time: a flood of them must not stack a box each. Those that
    // come while one is up are counted in the log once it is closed.
    void TellAboutHandedAddress(const std::string& utf8Text);

    std::unique_ptr<InstanceRegistration> m_registration;
    bool m_handedOver = false;  // this start woke a running copy, which took over
    bool m_addressBoxUp = false;
    int m_addressesUnsaid = 0;  // told while the box was up
};

extern CVexalApp theApp;

// Finds a site of the user's address book by name: (owner, book path, name, out) → found.
// The address book installs it; unset, no name is ever found.
using FindSiteHook = std::function<bool(const std::string& owner, const std::string& bookPath,
                                        const std::string& name, SiteRecord& out)>;
extern FindSiteHook g_findSiteHook;

// The modifier keys held now (Shift toggles auto-login, Ctrl toggles SSH in OpenSession);
// tests replace it.
extern std::function<unsigned()> g_modifierKeys;
constexpr unsigned kModShift = 1;
constexpr unsigned kModCtrl = 2;

// The address a help-menu web command opens (its option), null when the id is no such command
// or its address is empty (the command is then greyed).
const std::string* WebPageAddress(int id);

// Applies the Shift and Ctrl toggles to a record about to be opened.
void ApplyModifierToggles(SiteRecord& site, unsigned modifiers);

// A host a connection may be opened to: not empty, not starting with "-" (it would read as an
// option of the SSH helper), no blank or control byte.
bool IsAcceptableHost(std::string_view host);

// The commands of the application that other pieces answer (quick connect and address book
// dialogs); each returns true when it handled the id.
extern std::function<bool(int id)> g_appCommandHook;
