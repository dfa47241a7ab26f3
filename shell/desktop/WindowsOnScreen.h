// Dialogs that open wholly on their screen: a dialog as large as its layout asks for (or as a
// size it was given) is made no larger than the work area of the screen it opens on, and
// moved inside it, before it is first shown. On a small screen (640x480, a netbook, a VNC
// desktop) its buttons are then never out of reach.
#pragma once

class QApplication;

// Watches every dialog of the application from now on.
void KeepDialogsOnScreen(QApplication& app);
