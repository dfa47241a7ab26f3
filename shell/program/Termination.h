// The termination request (SIGTERM, SIGINT, SIGHUP): the program ends in its orderly way, with
// its settings saved, whatever window is shown or hidden and whatever dialog waits for the user,
// at any moment of its start too; and should that way itself hang, the process still ends a few
// seconds later.
#pragma once

class QObject;

// First thing in main, before the toolkit starts: the signals are caught from here on.
void CatchTerminateSignals();
// Once the application object exists: the requests are answered by the event loop that `owner`
// belongs to, those that came before as well.
void AnswerTerminateRequests(QObject* owner);

// Just before the event loop runs: should the process end from inside it without the frame
// closing (the toolkit ends it at once when the X server goes away), the settings and the
// profile are saved on the way out.
void SaveOnSuddenExit();
