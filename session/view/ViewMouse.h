// Pieces of the view's mouse side that other files share: the hooks the script host and the
// main frame plug in, the link record of the script hook, and the long-line overlay.
#pragma once

#include "session/core/UrlFind.h"

#include <QString>

#include <functional>
#include <string>
#include <vector>

class CAnsiEmulator;
struct SiteRecord;

// The cell (column, row) the mouse was last seen over, program-wide.
extern int g_lastMouseCell[2];

// The link record the script hook "OnParseURL" fills: start and end (exclusive) are offsets
// from the mouse cell in the screen text read row after row.
struct ParsedUrl {
    std::string text;    // at most 400 bytes
    std::string ipText;  // at most 15 characters
    bool isIp = false;
    bool isPicture = false;
    int start = 0;  // -239..0
    int end = 0;    // 1..240
};

// The IP pop-up the main window fills for an address.
struct IpTip {
    class QWidget* window = nullptr;
    std::string text;  // the place as shown, GBK
};

// Why the view asks the picture window to go; the window goes or stays by its own mode.
enum class PictureHide {
    ButtonPress,     // a left or right press in the view: it goes in every mode
    HotAreaChanged,  // the mouse is on another item: a pop-up goes, a zoomed viewer stays
    MouseAway,       // "PicHide": the mouse moves over the view again: the same
    ViewRepainted,   // the view is painted afresh (shown, exposed, laid out): a zoomed viewer goes
};

// What a mouse button's script hook did with a release: the script lacks the hook, the hook
// ran, or it ran and answered something other than None (it took the click for itself).
enum class ButtonHook { Missing, Ran, Handled };

// Hooks of the parts above the view; an unset hook means that part is not there.
struct ViewMouseHooks {
    // The script hooks "OnLButtonUp", "OnRButtonUp" and "OnMButtonUp".
    std::function<ButtonHook(const char* name, int serial, int column, int row)> buttonUp;
    // "OnParseURL"; true with a usable record.
    std::function<bool(int serial, int column, int row, ParsedUrl& out)> parseUrl;
    std::function<bool()> scriptingActive;
    std::function<void(const std::string& code, int serial)> runScriptCode;
    std::function<void(const std::string& function, const std::vector<std::string>& texts,
                       int serial)>
        runScriptCall;
    // The main tool bar's address box: takes a text and runs it. Unset: there is none.
    std::function<void(const std::string& text)> addressBox;
    // A Yes/No question (UTF-8); unset: a message box asks.
    std::function<bool(const char* utf8)> askYesNo;
    // The main window: the mouse near the top edge (full-screen tool bar), and a second
    // window on a copy of the site with that auto-login entry count (the in-band "dup"). The
    // hook takes its own copy at once: the view may be gone when the new window opens.
    std::function<void()> topEdgeHover;
    std::function<void(const SiteRecord& site, int loginCount)> duplicateSession;
    // Puts a menu of the view into the active language; unset: the built-in texts stay.
    std::function<void(class QMenu* menu)> translateMenu;
    // The picture window: shows the picture at a URL with a caption; unset: there is none.
    std::function<void(const std::string& url, const std::string& title)> requestPicture;
    // Whether the picture window is shown, and a request that it go.
    std::function<bool()> pictureShown;
    std::function<void(PictureHide why)> hidePicture;
    // The IP location database; unset: there is no database.
    std::function<std::string(const std::string& ip)> ipLocation;
    // The main window's IP pop-up, filled with an address's place and sized to it, not yet
    // placed or shown, and the text it shows (GBK); unset (or a null window): there is none.
    std::function<IpTip(const std::string& ip)> ipPopup;
    // The main window's download-tool script (the VBScript engine) can take a link; unset:
    // there is no such script.
    std::function<bool()> downloadToolAvailable;
    // The open-URL dialog, shown modally with a link text; unset: the link opens directly.
    std::function<void(const std::string& url)> urlDialog;
    // The main window's enable rule of a command it carries out for the view's menu; unset:
    // the command is offered while the session is connected.
    std::function<bool(int id)> frameCommandEnabled;
};

// The part of a screen line beyond the terminal width, laid over the rows below it (or above
// it near the bottom). It is a layer the painter draws over the screen: the screen buffer is
// never written, so host text under it is never lost and every reader sees the host's text.
class CMoreLine {
public:
    virtual ~CMoreLine() = default;
    static constexpr int kMaxRows = 3;
    static constexpr std::uint8_t kColour = 0x6F;  // white on cyan

    // Shows the overlay for a screen row; true when one was put up or an earlier one taken down.
    bool Show(const CAnsiEmulator& emu, int row);
    void Restore();
    bool IsShown() const { return m_shown != 0; }
    // Whether the overlay covers a screen row, and the text it shows there (W bytes).
    bool Covers(int row) const;
    const std::string& RowText(int row) const;

    int m_shown = 0;
    int m_sourceRow = -1;
    int m_rowCount = 0;
    int m_firstRow = 0;

private:
    std::string m_rows[kMaxRows];
};
