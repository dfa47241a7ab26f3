// The script host wired into the running program: the bridge over the main frame, its session
// views, the option store and the application's connect calls, and the hooks through which the
// shell and the views fire script events.
#pragma once

class CVexalView;

// Installs the bridge and the shell's script hooks (start, stop, OnVexalStart/OnVexalClose,
// OnSessionClose, the views' OnSessionOpen/OnDataCome/OnTimer, the recogniser's
// OnGetMessage/OnGetStatus, link opening through the script function OpenFile). Call once,
// before theApp.InitInstance.
void InstallScriptHost();

// Per view, right after the frame created it: the view's key hook calls "OnKeyDown" with the
// session serial and the key's virtual-key code.
void AttachScriptHooks(CVexalView* view);

// The virtual-key code scripts see for a Qt key (0 when it has none).
int QtKeyToVirtualKey(int qtKey);
