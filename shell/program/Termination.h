// The termination request (SIGTERM, SIGINT): the program ends in its orderly way, with its
// settings saved, whatever window is shown or hidden and whatever dialog waits for the user;
// and should that way itself hang, the process still ends a few seconds later.
#pragma once

class QObject;

// Before the first window: installs the handlers; the requests are answered by the event loop
// that `owner` belongs to.
void InstallTerminateHandler(QObject* owner);
