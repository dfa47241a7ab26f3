// The script module "Vexal": 33 functions through which scripts reach the program.
//
// Every function that reads or changes a session, the session list, the options or a window
// does its work on the user-interface thread (OnUiThread), releasing the interpreter lock while
// it waits; the six that read fixed settings or only post (GetWorkDir, GetScriptDir,
// GetConfigInt, SetScriptInfo, SendCommand, GetPicture) run on the calling thread. All of them
// raise RuntimeError once the host has started shutting down.
#include "script/HostInternal.h"

#include "script/ScriptBridge.h"
#include "session/core/CommandIds.h"

#include <utility>

using namespace vexal_script;

namespace {

// Both limits count GBK bytes, not characters. SetScriptInfo ignores a longer text entirely, while
// GetSelectText cuts at its limit.
constexpr size_t kMaxInfoBytes = 5000;
constexpr size_t kMaxSelectionBytes = 7999;
// "任意文件(*.*)|*.*||"
const char* const kAnyFileFilter = "\xc8\xce\xd2\xe2\xce\xc4\xbc\xfe(*.*)|*.*||";

PyObject* ToPy(int value) { return PyLong_FromLong(value); }
PyObject* ToPy(const std::string& value) { return TextToPy(value); }
template <class T>
PyObject* ToPy(const std::optional<T>& value) {
    // An empty optional becomes None, which is how the queries below report that there was no
    // session or no value.
    if (!value) Py_RETURN_NONE;
    return ToPy(*value);
}

// Runs work on the calling thread inside the gate.
template <class F>
bool Here(F&& work) {
    // EnterCall and LeaveCall must stay paired around the work. When the gate refuses, the work is
    // not run and LeaveCall is not called; callers turn the false into RuntimeError.
    if (!EnterCall()) return false;
    work();
    LeaveCall();
    return true;
}

// "i:Name" functions that read one value of a session: None for no session.
template <class F>
PyObject* SessionQuery(PyObject* args, const char* format, F get) {
    int serial = 0;
    // A failed parse has already set the Python exception, so returning null is enough. The name
    // after the colon in the format appears in that message.
    if (!PyArg_ParseTuple(args, format, &serial)) return nullptr;
    using T = std::decay_t<decltype(get(std::declval<CScriptSession&>()))>;
    // The value type is whatever get returns, without reference or const, so the optional holds
    // its own copy and nothing points into the session once the job is over.
    std::optional<T> value;
    bool ran = OnUiThread([&] {
        // The session is looked up and used within the same job, so its pointer is never carried
        // from one script call to the next. An unknown serial leaves value empty.
        if (CScriptSession* s = Bridge()->FindSession(serial)) value = get(*s);
    });
    // Separates work that did not run from an unknown session: the first raises, the second gives
    // None.
    if (!ran) return RaiseClosing();
    return ToPy(value);
}

// "i:Name" functions that act on a session; always None.
template <class F>
PyObject* SessionAction(PyObject* args, const char* format, F act) {
    int serial = 0;
    if (!PyArg_ParseTuple(args, format, &serial)) return nullptr;
    bool ran = OnUiThread([&] {
        // An unknown serial is passed over silently, so a script cannot tell from the None it gets
        // whether anything was done.
        if (CScriptSession* s = Bridge()->FindSession(serial)) act(*s);
    });
    if (!ran) return RaiseClosing();
    Py_RETURN_NONE;
}

// GetText and GetAttrText: (serial, first[, last[, mode]]).
PyObject* RowsQuery(PyObject* args, const char* format, bool attributes) {
    int serial = 0, first = 0, last = 0, mode = 0;
    // The GetAttrText format has only three units, so the fourth pointer goes unused there and
    // mode stays 0.
    if (!PyArg_ParseTuple(args, format, &serial, &first, &last, &mode)) return nullptr;
    // The number of arguments decides, not the value, since 0 is a valid last row. (id, 5) reads
    // row 5 alone, but (id, 5, 0) has first after last and gives None.
    if (PyTuple_GET_SIZE(args) < 3) last = first;
    std::optional<std::string> text;
    bool ran = OnUiThread([&] {
        CScriptSession* s = Bridge()->FindSession(serial);
        if (!s || !s->IsOnline()) return;
        // Rows count from 0 and the range is never trimmed: with a height of 24, rows 20 to 23 are
        // read, while 20 to 24 gives None.
        if (first < 0 || first > last || last >= s->TermHeight()) return;
        // Modes 0 and 1 both pass false to RowsText; any other number, negative ones too, passes
        // true.
        text = attributes ? s->AttrText(first, last)
                          : s->RowsText(first, last, mode != 0 && mode != 1);
    });
    if (!ran) return RaiseClosing();
    return ToPy(text);
}

PyObject* SendText(PyObject* args, const char* format, const char* name, bool parse) {
    int serial = 0;
    PyObject* object = nullptr;
    std::string text;
    if (!PyArg_ParseTuple(args, format, &serial, &object)) return nullptr;
    // The text is converted before the job is handed over, because touching a Python object needs
    // the interpreter lock, which is released during the wait.
    if (!TextArg(object, name, 2, text)) return nullptr;
    bool ran = OnUiThread([&] {
        CScriptSession* s = Bridge()->FindSession(serial);
        if (!s || !s->IsOnline()) return;
        // Only the parsed variant goes through UnescapeUserString; the other sends the bytes just
        // as TextArg produced them.
        s->Send(parse ? Bridge()->UnescapeUserString(text) : text);
    });
    if (!ran) return RaiseClosing();
    Py_RETURN_NONE;
}

// Falls back from the named session to the active one and then to the default size, so unlike
// SessionQuery it always yields a number. It uses session pointers and so has to be called inside
// an OnUiThread job, as TermSizeQuery does.
int TermSize(int serial, bool width) {
    CScriptBridge* b = Bridge();
    CScriptSession* s = b->FindSession(serial);
    if (!s) s = b->ActiveSession();
    if (s) return width ? s->TermWidth() : s->TermHeight();
    return width ? b->DefaultTermWidth() : b->DefaultTermHeight();
}

PyObject* TermSizeQuery(PyObject* args, const char* format, bool width) {
    // An omitted serial is looked up as -1; when no session has that number, TermSize goes on to
    // the active session.
    int serial = -1;
    if (!PyArg_ParseTuple(args, format, &serial)) return nullptr;
    int value = 0;
    if (!OnUiThread([&] { value = TermSize(serial, width); })) return RaiseClosing();
    return ToPy(value);
}

// ---- the functions, in registration order ----

PyObject* GetSessionID(PyObject*, PyObject* args) {
    int tab = -1;
    if (!PyArg_ParseTuple(args, "|i:GetSessionID", &tab)) return nullptr;
    std::optional<int> serial;
    // An omitted tab reaches SessionIdAt as -1. When that answers with no value, the script gets
    // None.
    if (!OnUiThread([&] { serial = Bridge()->SessionIdAt(tab); })) return RaiseClosing();
    return ToPy(serial);
}

PyObject* GetSessionNum(PyObject*, PyObject*) {
    int count = 0;
    if (!OnUiThread([&] { count = Bridge()->SessionCount(); })) return RaiseClosing();
    return ToPy(count);
}

PyObject* SetScriptInfo(PyObject*, PyObject* args) {
    PyObject* object = nullptr;
    std::string text;
    if (!PyArg_ParseTuple(args, "O:SetScriptInfo", &object)) return nullptr;
    if (!TextArg(object, "SetScriptInfo", 1, text)) return nullptr;
    bool ran = Here([&] {
        // A text of 5000 bytes still passes; one byte more and nothing is posted or noted, though
        // the script gets None either way.
        if (text.size() > kMaxInfoBytes) return;
        Bridge()->PostScriptInfo(text);
        NoteScriptInfoShown();
    });
    if (!ran) return RaiseClosing();
    Py_RETURN_NONE;
}

PyObject* GetWorkDir(PyObject*, PyObject*) {
    std::string dir;
    if (!Here([&] { dir = Bridge()->WorkDir(); })) return RaiseClosing();
    return ToPy(dir);
}

PyObject* GetScriptDir(PyObject*, PyObject*) {
    std::string dir;
    if (!Here([&] { dir = ScriptDirSetting(); })) return RaiseClosing();
    return ToPy(dir);
}

PyObject* GetSiteType(PyObject*, PyObject* args) {
    return SessionQuery(args, "i:GetSiteType", [](CScriptSession& s) { return s.Site().siteType; });
}

PyObject* GetSessionName(PyObject*, PyObject* args) {
    return SessionQuery(args, "i:GetSessionName", [](CScriptSession& s) { return s.Site().name; });
}

PyObject* GetHostAddress(PyObject*, PyObject* args) {
    return SessionQuery(args, "i:GetHostAddress", [](CScriptSession& s) { return s.Site().host; });
}

PyObject* GetHostPort(PyObject*, PyObject* args) {
    return SessionQuery(args, "i:GetHostPort", [](CScriptSession& s) { return s.Site().port; });
}

PyObject* GetLoginID(PyObject*, PyObject* args) {
    return SessionQuery(args, "i:GetLoginID", [](CScriptSession& s) { return s.Site().loginId; });
}

PyObject* GetLoginPW(PyObject*, PyObject* args) {
    return SessionQuery(args, "i:GetLoginPW", [](CScriptSession& s) { return s.Site().loginPw; });
}

PyObject* GetTermWidth(PyObject*, PyObject* args) {
    return TermSizeQuery(args, "|i:GetTermWidth", true);
}

PyObject* GetTermHeight(PyObject*, PyObject* args) {
    return TermSizeQuery(args, "|i:GetTermHeight", false);
}

PyObject* GetConfigInt(PyObject*, PyObject* args) {
    PyObject* object = nullptr;
    std::string key;
    if (!PyArg_ParseTuple(args, "O:GetConfigInt", &object)) return nullptr;
    if (!TextArg(object, "GetConfigInt", 1, key)) return nullptr;
    int value = 1;
    if (!Here([&] { value = Bridge()->ConfigInt(key); })) return RaiseClosing();
    return ToPy(value);
}

PyObject* GetStatus(PyObject*, PyObject* args) {
    return SessionQuery(args, "i:GetStatus", [](CScriptSession& s) { return s.PageState(); });
}

PyObject* GetSubStatus(PyObject*, PyObject* args) {
    return SessionQuery(args, "i:GetSubStatus", [](CScriptSession& s) { return s.SubState(); });
}

PyObject* GetText(PyObject*, PyObject* args) { return RowsQuery(args, "ii|ii:GetText", false); }

PyObject* GetSelectText(PyObject*, PyObject* args) {
    return SessionQuery(args, "i:GetSelectText", [](CScriptSession& s) {
        std::string text = s.SelectedText();
        // The cut may fall inside a double-byte character. The lead byte left at the end then
        // becomes a lone surrogate in TextToPy rather than an error.
        if (text.size() > kMaxSelectionBytes) text.resize(kMaxSelectionBytes);
        return text;
    });
}

PyObject* GetAttrText(PyObject*, PyObject* args) {
    // This format takes no mode, so a fourth argument raises TypeError here, although GetText
    // accepts one.
    return RowsQuery(args, "ii|i:GetAttrText", true);
}

PyObject* SendString(PyObject*, PyObject* args) {
    return SendText(args, "iO:SendString", "SendString", false);
}

PyObject* SendParsedString(PyObject*, PyObject* args) {
    return SendText(args, "iO:SendParsedString", "SendParsedString", true);
}

PyObject* AntiIdleString(PyObject*, PyObject* args) {
    PyObject* object = nullptr;
    if (!PyArg_ParseTuple(args, "|O:AntiIdleString", &object)) return nullptr;
    // The pointer stays null only when the argument was left out. An explicit None goes on to
    // TextArg and raises TypeError.
    if (!object) {
        std::string text;
        if (!OnUiThread([&] { text = Bridge()->AntiIdleString(); })) return RaiseClosing();
        return ToPy(text);
    }
    std::string text;
    if (!TextArg(object, "AntiIdleString", 1, text)) return nullptr;
    bool ran = OnUiThread([&] {
        // An empty text leaves the current string in place, so a script cannot clear it this way.
        if (!text.empty()) Bridge()->SetAntiIdleString(text);
    });
    if (!ran) return RaiseClosing();
    Py_RETURN_NONE;
}

PyObject* AntiIdleTime(PyObject*, PyObject* args) {
    int seconds = -1;
    if (!PyArg_ParseTuple(args, "|i:AntiIdleTime", &seconds)) return nullptr;
    // -1 marks a missing argument, so passing -1 explicitly also reads the time instead of setting
    // it.
    if (seconds == -1) {
        int value = 0;
        if (!OnUiThread([&] { value = Bridge()->IdleTime(); })) return RaiseClosing();
        return ToPy(value);
    }
    bool ran = OnUiThread([&] {
        // Accepts 1 to 3599; 0, 3600 and other negative numbers are ignored without an error.
        if (seconds > 0 && seconds < 3600) Bridge()->SetIdleTime(seconds);
    });
    if (!ran) return RaiseClosing();
    Py_RETURN_NONE;
}

PyObject* CaretX(PyObject*, PyObject* args) {
    return SessionQuery(args, "i:CaretX", [](CScriptSession& s) { return s.CaretX(); });
}

PyObject* CaretY(PyObject*, PyObject* args) {
    return SessionQuery(args, "i:CaretY", [](CScriptSession& s) { return s.CaretY(); });
}

PyObject* IsConnected(PyObject*, PyObject* args) {
    // Gives the integers 1 and 0, and None for an unknown serial. Both 0 and None are false in
    // Python, so a script that must tell them apart has to test for None.
    return SessionQuery(args, "i:IsConnected",
                        [](CScriptSession& s) { return s.IsOnline() ? 1 : 0; });
}

PyObject* Disconnect(PyObject*, PyObject* args) {
    return SessionAction(args, "i:Disconnect", [](CScriptSession& s) {
        // The state is tested in the same job that acts on it, so a session already offline is
        // left alone. Reconnect makes the opposite test.
        if (s.IsOnline()) s.Disconnect();
    });
}

PyObject* Reconnect(PyObject*, PyObject* args) {
    return SessionAction(args, "i:Reconnect", [](CScriptSession& s) {
        if (!s.IsOnline()) s.Reconnect();
    });
}

PyObject* ConnectSite(PyObject*, PyObject* args) {
    PyObject* object = nullptr;
    int port = 0;
    std::string name;
    if (!PyArg_ParseTuple(args, "O|i:ConnectSite", &object, &port)) return nullptr;
    if (!TextArg(object, "ConnectSite", 1, name)) return nullptr;
    // Counting the arguments makes an explicit port of 0 choose ConnectAddress; a test of the port
    // value would treat it as missing.
    bool withPort = PyTuple_GET_SIZE(args) >= 2;
    bool ran = OnUiThread([&] {
        if (withPort)
            Bridge()->ConnectAddress(name, port);
        else
            Bridge()->ConnectByName(name);
    });
    if (!ran) return RaiseClosing();
    Py_RETURN_NONE;
}

PyObject* SendCommand(PyObject*, PyObject* args) {
    int id = 0;
    if (!PyArg_ParseTuple(args, "i:SendCommand", &id)) return nullptr;
    bool ran = Here([&] {
        // An id outside the permitted set is dropped silently. A permitted one is only posted, so
        // the None returned does not mean that the command has run.
        if (IsScriptCommandAllowed(id)) Bridge()->PostCommand(id);
    });
    if (!ran) return RaiseClosing();
    Py_RETURN_NONE;
}

PyObject* GetPicture(PyObject*, PyObject* args) {
    PyObject* urlObject = nullptr;
    PyObject* titleObject = nullptr;
    std::string url, title;
    if (!PyArg_ParseTuple(args, "O|O:GetPicture", &urlObject, &titleObject)) return nullptr;
    if (!TextArg(urlObject, "GetPicture", 1, url)) return nullptr;
    // The title may be left out, which keeps it empty, but an explicit None raises TypeError
    // because TextArg takes only text.
    if (titleObject && !TextArg(titleObject, "GetPicture", 2, title)) return nullptr;
    bool ran = Here([&] {
        // An empty address starts no job and raises nothing.
        if (!url.empty()) Bridge()->StartPictureJob(url, title);
    });
    if (!ran) return RaiseClosing();
    Py_RETURN_NONE;
}

PyObject* SetAutoReply(PyObject*, PyObject* args) {
    PyObject* object = nullptr;
    if (!PyArg_ParseTuple(args, "|O:SetAutoReply", &object)) return nullptr;
    std::optional<std::string> text;
    // Leaving the argument out and passing None both hand over an empty optional. An empty str is
    // different: it arrives as a text that is present.
    if (object && object != Py_None) {
        std::string value;
        if (!TextArg(object, "SetAutoReply", 1, value)) return nullptr;
        text = std::move(value);
    }
    if (!OnUiThread([&] { Bridge()->SetAutoReply(text); })) return RaiseClosing();
    Py_RETURN_NONE;
}

PyObject* GetFilePath(PyObject*, PyObject* args) {
    PyObject* object = nullptr;
    if (!PyArg_ParseTuple(args, "|O:GetFilePath", &object)) return nullptr;
    std::string filter = kAnyFileFilter;
    // A given filter replaces the default completely, since TextFromPy assigns to the string
    // rather than appending.
    if (object && !TextArg(object, "GetFilePath", 1, filter)) return nullptr;
    std::optional<std::string> path;
    if (!OnUiThread([&] { path = Bridge()->ChooseFile(filter); })) return RaiseClosing();
    return ToPy(path);
}

// Python keeps pointers into this table, so it must live as long as the module, and it reads rows
// until the null one at the end. METH_VARARGS means that positional arguments alone are accepted.
// GetSessionNum never looks at its tuple, so extra arguments to it go unnoticed.
PyMethodDef kMethods[] = {
    {"GetSessionID", GetSessionID, METH_VARARGS, "get session ID"},
    {"GetSessionNum", GetSessionNum, METH_VARARGS, "get session number"},
    {"SetScriptInfo", SetScriptInfo, METH_VARARGS, "set statusbar info"},
    {"GetWorkDir", GetWorkDir, METH_VARARGS, "get vexal working dir"},
    {"GetScriptDir", GetScriptDir, METH_VARARGS, "get python script dir"},
    {"GetSiteType", GetSiteType, METH_VARARGS, "get site type"},
    {"GetSessionName", GetSessionName, METH_VARARGS, "get session name (site name in addressbook)"},
    {"GetHostAddress", GetHostAddress, METH_VARARGS, "getHostAddress"},
    {"GetHostPort", GetHostPort, METH_VARARGS, "getHostPort"},
    {"GetLoginID", GetLoginID, METH_VARARGS, "getLoginID"},
    {"GetLoginPW", GetLoginPW, METH_VARARGS, "getLoginPW"},
    {"GetTermWidth", GetTermWidth, METH_VARARGS, "GetTermWidth"},
    {"GetTermHeight", GetTermHeight, METH_VARARGS, "GetTermHeight"},
    {"GetConfigInt", GetConfigInt, METH_VARARGS, "GetConfigInt"},
    {"GetStatus", GetStatus, METH_VARARGS, "get status"},
    {"GetSubStatus", GetSubStatus, METH_VARARGS, "get substatus"},
    {"GetText", GetText, METH_VARARGS, "get text at line#"},
    {"GetSelectText", GetSelectText, METH_VARARGS, "getSelectText"},
    {"GetAttrText", GetAttrText, METH_VARARGS, "get attr text (with ANSI code) at line#"},
    {"SendString", SendString, METH_VARARGS, "send string to server"},
    {"SendParsedString", SendParsedString, METH_VARARGS,
     " translate and send a string / send string with escape"},
    {"AntiIdleString", AntiIdleString, METH_VARARGS, " get / set the antiIdle string"},
    {"AntiIdleTime", AntiIdleTime, METH_VARARGS, " get / set the antiIdle tile"},
    {"CaretX", CaretX, METH_VARARGS, "caret x"},
    {"CaretY", CaretY, METH_VARARGS, "caret y"},
    {"IsConnected", IsConnected, METH_VARARGS, "connected to server or not"},
    {"Disconnect", Disconnect, METH_VARARGS, "disconnect from server"},
    {"Reconnect", Reconnect, METH_VARARGS, "reconnect"},
    {"ConnectSite", ConnectSite, METH_VARARGS, "ConnectSite"},
    {"SendCommand", SendCommand, METH_VARARGS, "Send a command to Vexal"},
    {"GetPicture", GetPicture, METH_VARARGS, "Get and show a picture"},
    {"SetAutoReply", SetAutoReply, METH_VARARGS, "Set auto reply string or disable it"},
    {"GetFilePath", GetFilePath, METH_VARARGS, "Show a open file dialog and return path selected"},
    {nullptr, nullptr, 0, nullptr},
};
// Counts the closing null row too: 33 functions and 1 terminator make 34. Adding a function means
// changing both the number and the message.
static_assert(sizeof kMethods / sizeof kMethods[0] == 34, "the module has 33 functions");

// The size of -1 tells Python that the module keeps its state in globals, so it does not support
// being set up separately for sub-interpreters.
PyModuleDef kModule = {
    PyModuleDef_HEAD_INIT, "Vexal", nullptr, -1, kMethods, nullptr, nullptr, nullptr, nullptr,
};

}  // namespace

namespace vexal_script {

// Bytes and bytearray are copied as they are, embedded zeros included; str is encoded to GBK.
// False comes in two forms: with an exception pending when encoding failed, and with none when the
// type was wrong. TextArg relies on that difference, and TextItem clears the error in either case.
bool TextFromPy(PyObject* object, std::string& out) {
    if (PyBytes_Check(object)) {
        out.assign(PyBytes_AS_STRING(object), size_t(PyBytes_GET_SIZE(object)));
        return true;
    }
    if (PyByteArray_Check(object)) {
        out.assign(PyByteArray_AS_STRING(object), size_t(PyByteArray_GET_SIZE(object)));
        return true;
    }
    if (!PyUnicode_Check(object)) return false;
    // The error handler turns U+DC80 to U+DCFF back into the bytes 80 to FF, undoing what TextToPy
    // does with undecodable bytes. Other characters that GBK lacks, such as emoji, still make the
    // encoding fail.
    PyObject* bytes = PyUnicode_AsEncodedString(object, "gbk", "surrogateescape");
    if (!bytes) return false;
    out.assign(PyBytes_AS_STRING(bytes), size_t(PyBytes_GET_SIZE(bytes)));
    Py_DECREF(bytes);
    return true;
}

bool TextArg(PyObject* object, const char* function, int position, std::string& out) {
    if (TextFromPy(object, out)) return true;
    // An encoding error already pending says more than a type error would, so it is kept; the
    // message here serves only for objects of another type.
    if (!PyErr_Occurred())
        PyErr_Format(PyExc_TypeError, "%s() argument %d must be str or bytes, not %.50s", function,
                     position, Py_TYPE(object)->tp_name);
    return false;
}

// Bytes from 80 up that form no GBK character become lone surrogates, so text from a session can
// make the round trip through a script unchanged. The caller owns the new reference.
PyObject* TextToPy(const std::string& gbk) {
    return PyUnicode_Decode(gbk.data(), Py_ssize_t(gbk.size()), "gbk", "surrogateescape");
}

PyObject* CreateVexalModule() { return PyModule_Create(&kModule); }

// A list of what is allowed, so a newly added command stays closed to scripts until it is entered
// here or its number falls into one of the two ranges.
bool IsScriptCommandAllowed(int id) {
    static constexpr int kSingles[] = {
        ID_OPEN_SELECTION, ID_QUICK_LEAVE,      kCmdRepairGarbled,  ID_TOGGLE_EDITOR,
        ID_RECONNECT,      ID_COPY_COLOUR,      ID_PASTE_COLOUR,    ID_LOCK_SCREEN,
        ID_DOWNLOAD_TOOL,  ID_FILE_CLOSE,       ID_APP_EXIT,        ID_EDIT_COPY,
        ID_EDIT_PASTE,     ID_SCRIPT_NO_ACTION, ID_NEXT_WINDOW_KEY, ID_POST_ARTICLE,
        ID_BOARD_SEARCH,   kCmdDownloadArticle, ID_SHOW_PICTURES,   ID_UPLOAD_ONE_FILE};
    static_assert(sizeof kSingles / sizeof kSingles[0] == 20);
    // The upper end is excluded here, whereas the range below includes ID_OPEN_LINK.
    if (id >= ID_FAVORITE_FIRST && id < ID_FAVORITE_LAST) return true;  // favourites 1 to 10
    // Allows every number from the first window to the link command, so an id inserted between
    // them would become callable by scripts as well.
    if (id >= ID_WINDOW_1 && id <= ID_OPEN_LINK)
        return true;  // session windows 1 to 9, link under cursor
    for (int single : kSingles)
        if (id == single) return true;
    return false;
}

}  // namespace vexal_script
