// SetStatusText: every part of the program writes the main frame's status panes through this
// one call. It lives in a small library of its own (vexal_status, QtCore only) so that the
// session core can report without depending on the shell; the main frame installs the sink
// when it is created, and until then every call does nothing.
#pragma once

#include <QString>

#include <functional>
#include <string>

// Pane ids of the status bar.
enum StatusPaneId : int {
    kPaneMessage = 0,       // messages (emulator, keyboard, hot areas)
    kPaneCursor = 117,      // cursor position
    kPaneScript = 118,      // script status and errors
    kPanePicture = 119,     // picture downloads
    kPaneConnection = 125,  // connection state, page state
    kPaneMouse = 126,       // mouse position
    kPaneCapsLock = 59137,
    kPaneNumLock = 59138,
    kPaneVersion = 59140,
};

using StatusTextSink = std::function<void(int paneId, const QString& text)>;

// Installed by the main frame; an empty sink turns SetStatusText off again.
void SetStatusTextSink(StatusTextSink sink);

// Text given as GBK bytes (what the session core holds).
void SetStatusText(int paneId, const std::string& gbkText);
void SetStatusText(int paneId, const char* gbkText);
void SetStatusText(int paneId, const QString& text);
