// Window messages between the program's windows and threads.
//
// A message target is any QObject-derived class that also derives from CMsgTarget and
// implements OnMessage. PostMessage queues the message on the target's thread and returns at
// once; SendMessage runs the handler before it returns: directly when called on the target's
// thread, otherwise it blocks the calling (worker) thread until the target's thread handled it.
#pragma once

#include <cstdint>

class QObject;

using UINT = std::uint32_t;
using WPARAM = std::uintptr_t;
using LPARAM = std::intptr_t;
using LRESULT = std::intptr_t;

constexpr UINT WM_USER = 1024;

constexpr UINT WM_CHAT_TEXT = WM_USER + 901;
constexpr UINT WM_DUPLICATE_SESSION = WM_USER + 902;
constexpr UINT WM_BBS_MESSAGE = WM_USER + 903;
constexpr UINT WM_NEW_MAIL = WM_USER + 905;
constexpr UINT WM_SESSION_CLOSED = WM_USER + 906;
constexpr UINT WM_OPEN_SESSION = WM_USER + 907;
constexpr UINT WM_SCRIPT_INFO = WM_USER + 908;
constexpr UINT WM_SESSION_OPENED = WM_USER + 909;
constexpr UINT WM_PIC_JOB = WM_USER + 910;
constexpr UINT WM_PIC_COUNT = WM_USER + 911;
constexpr UINT WM_RESOLVE_DONE = WM_USER + 912;
constexpr UINT WM_TOP_EDGE_HOVER = WM_USER + 913;
constexpr UINT WM_CHILD_CLOSED = WM_USER + 915;
constexpr UINT WM_PLINK_DATA = WM_USER + 916;
constexpr UINT WM_DATA_READY = WM_USER + 918;
constexpr UINT WM_OPTIONS_APPLIED = WM_USER + 920;
// Commands: wParam is the command id (menu, accelerator, tool bar, custom command).
constexpr UINT WM_COMMAND = 0x0111;

// Returns the id of a message registered by name ("TaskbarCreated"); the same name always
// gives the same id, in the range 0xC000..0xFFFF.
UINT RegisterWindowMessage(const char* name);

class CMsgTarget {
public:
    virtual ~CMsgTarget();
    // Handles one message; the result is what SendMessage returns.
    virtual LRESULT OnMessage(UINT msg, WPARAM wParam, LPARAM lParam) = 0;
    // The QObject whose thread owns this target (usually `this` of the widget or socket).
    virtual QObject* MsgObject() = 0;
};

// Queues the message; false when the target is null. Messages to a target that is destroyed
// before they are delivered are dropped.
bool PostMessage(CMsgTarget* target, UINT msg, WPARAM wParam = 0, LPARAM lParam = 0);

// For a message whose wParam is a heap object that the handler takes over: whenever the
// handler does not get it (no target, or the target is destroyed before delivery), `drop`
// frees it. The result says whether the message was queued.
using WParamDrop = void (*)(WPARAM);
bool PostOwnedMessage(CMsgTarget* target, UINT msg, WPARAM wParam, LPARAM lParam, WParamDrop drop);
template <class T>
void DeleteWParam(WPARAM wParam) {
    delete reinterpret_cast<T*>(wParam);
}
template <class T>
void DeleteWParamArray(WPARAM wParam) {
    delete[] reinterpret_cast<T*>(wParam);
}
// Runs the handler and returns its result (0 when the target is null).
LRESULT SendMessage(CMsgTarget* target, UINT msg, WPARAM wParam = 0, LPARAM lParam = 0);
