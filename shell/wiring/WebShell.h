// Plugs the web services into the shell: the IP query command, the IP location look-up for the
// session views, and the update check (start-up, menu command, stop at exit).
#pragma once

void InstallWebHooks();
// Starts an update check unless one runs or no update host is set.
void StartUpdateCheck(bool silent);
