// Plugs the system options sheet into the application shell.
#pragma once

// The system options command (32784) opens the sheet; OK applies the options in the main
// frame and every open session; the paste's wrap settings sheet. Call once before
// CVexalApp::InitInstance, after the shell's other command hooks are set (it keeps them).
void InstallOptionsSheet();
bool IsOptionsCommand(int id);
