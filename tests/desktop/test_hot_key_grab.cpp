// The global hot keys on a real X server (an Xvfb the test starts): a key that another X client
// already holds is refused with "热键注册失败！" in the status bar while the other key is still
// taken, and once the other client lets go, registering again takes it.
#include "platform/IniFile.h"
#include "session/core/Options.h"
#include "session/core/ProgramPaths.h"
#include "session/core/StatusText.h"
#include "settings/UserProfile.h"
#include "shell/frame/MainFrame.h"
#include "shell/desktop/SharedInstance.h"
#include "shell/frame/ShellDeps.h"
#include "shell/frame/StatusBar.h"

#include "tests/lib/TempHome.h"

#include <QApplication>
#include <gtest/gtest.h>
#include <xcb/xcb.h>

#include <signal.h>
#include <sys/wait.h>
#include <unistd.h>

#include <chrono>
#include <cstdlib>
#include <cstring>
#include <memory>
#include <string>
#include <thread>

namespace {

// An Xvfb on a display number nobody uses, ended with the test. Other tests start servers too,
// so a number can be taken between the look and the start: a few are tried, and the server
// counts as up once a client connects to it.
class Xvfb {
public:
    Xvfb() {
        for (int n = 150 + ::getpid() % 40, tries = 0; tries < 8 && m_display.empty();
             ++n, ++tries) {
            const std::string name = ":" + std::to_string(n);
            if (::access(("/tmp/.X" + std::to_string(n) + "-lock").c_str(), F_OK) == 0) continue;
            m_pid = ::fork();
            if (m_pid == 0) {
                ::execlp("Xvfb", "Xvfb", name.c_str(), "-screen", "0", "1024x768x24", "-nolisten",
                         "tcp", "-noreset", static_cast<char*>(nullptr));
                ::_exit(127);
            }
            if (m_pid < 0) return;
            if (WaitUp(name))
                m_display = name;
            else
                Stop();
        }
    }
    ~Xvfb() { Stop(); }
    const std::string& Display() const { return m_display; }

private:
    bool WaitUp(const std::string& name) {
        for (int waited = 0; waited < 15000; waited += 100) {
            if (::waitpid(m_pid, nullptr, WNOHANG) == m_pid) {
                m_pid = -1;  // gone: the number was taken after all
                return false;
            }
            xcb_connection_t* c = xcb_connect(name.c_str(), nullptr);
            const bool up = !xcb_connection_has_error(c);
            xcb_disconnect(c);
            if (up) return true;
            std::this_thread::sleep_for(std::chrono::milliseconds(100));
        }
        return false;
    }
    void Stop() {
        if (m_pid <= 0) return;
        ::kill(m_pid, SIGTERM);
        ::waitpid(m_pid, nullptr, 0);
        m_pid = -1;
    }
    pid_t m_pid = -1;
    std::string m_display;
};

// Another X client: grabs a key on the root window the way any global hot-key tool does.
class RivalClient {
public:
    explicit RivalClient(const std::string& display) : m_c(xcb_connect(display.c_str(), nullptr)) {
        m_root = xcb_setup_roots_iterator(xcb_get_setup(m_c)).data->root;
    }
    ~RivalClient() { xcb_disconnect(m_c); }
    bool Grab(xcb_keysym_t sym, std::uint16_t mods) {
        xcb_generic_error_t* error =
            xcb_request_check(m_c, xcb_grab_key_checked(m_c, 1, m_root, mods, KeyCode(sym),
                                                        XCB_GRAB_MODE_ASYNC, XCB_GRAB_MODE_ASYNC));
        std::free(error);
        return error == nullptr;
    }
    void Ungrab(xcb_keysym_t sym, std::uint16_t mods) {
        xcb_ungrab_key(m_c, KeyCode(sym), m_root, mods);
        // A round trip: the server has done the ungrab before anyone asks for the key.
        std::free(xcb_get_input_focus_reply(m_c, xcb_get_input_focus(m_c), nullptr));
    }
    // The program's own release reaches the server over its own connection, in its own time.
    bool GrabWithin(xcb_keysym_t sym, std::uint16_t mods, int ms) {
        for (int waited = 0; waited < ms; waited += 50) {
            if (Grab(sym, mods)) return true;
            std::this_thread::sleep_for(std::chrono::milliseconds(50));
        }
        return false;
    }

private:
    xcb_keycode_t KeyCode(xcb_keysym_t sym) {
        const xcb_setup_t* setup = xcb_get_setup(m_c);
        const int count = setup->max_keycode - setup->min_keycode + 1;
        auto* reply = xcb_get_keyboard_mapping_reply(
            m_c,
            xcb_get_keyboard_mapping(m_c, setup->min_keycode, static_cast<std::uint8_t>(count)),
            nullptr);
        xcb_keycode_t code = 0;
        if (reply) {
            const xcb_keysym_t* syms = xcb_get_keyboard_mapping_keysyms(reply);
            for (int k = 0; k < count * reply->keysyms_per_keycode && !code; ++k)
                if (syms[k] == sym)
                    code = static_cast<xcb_keycode_t>(setup->min_keycode +
                                                      k / reply->keysyms_per_keycode);
            std::free(reply);
        }
        return code;
    }
    xcb_connection_t* m_c;
    xcb_window_t m_root = 0;
};

constexpr std::uint16_t kCtrlAlt = XCB_MOD_MASK_CONTROL | XCB_MOD_MASK_1;
constexpr std::uint16_t kCtrlShift = XCB_MOD_MASK_CONTROL | XCB_MOD_MASK_SHIFT;

int argc = 1;
char arg0[] = "test_hot_key_grab";
char* argv[] = {arg0, nullptr};

TEST(HotKeyGrab, AKeyAnotherClientHoldsIsRefusedAndSaidSo) {
    Xvfb server;
    if (server.Display().empty()) GTEST_SKIP() << "no Xvfb here";
    ::setenv("DISPLAY", server.Display().c_str(), 1);
    ::setenv("QT_QPA_PLATFORM", "xcb", 1);
    ::unsetenv("WAYLAND_DISPLAY");
    TempHome home;
    TempHome::Set("XDG_RUNTIME_DIR", home.Dir());
    TempHome::WriteFile(g_programDir + "user/Vexal.ini", "[Tip]\r\nStartUp=0\r\n");
    QApplication app(argc, argv);
    ASSERT_EQ(QGuiApplication::platformName(), "xcb");

    RivalClient rival(server.Display());
    ASSERT_TRUE(rival.Grab('b', kCtrlAlt));

    ASSERT_TRUE(g_sharedInstance.Open(home.Dir() + "/vexal"));
    g_sharedInstance.SetInstanceCount(1);
    g_sharedInstance.SetHotKeysOwned(false);
    g_sharedInstance.SetBossHotKeyText("Ctrl+Alt+B");
    g_sharedInstance.SetSummonHotKeyText("Ctrl+Shift+W");
    SetProfilePath(g_programDir + "user/Vexal.ini");
    g_userProfile = UserProfile();
    g_userProfile.LoadCurrentUser();
    int answer = IDYES;
    g_messageBoxAnswer = &answer;
    {
        CMainFrame frame;
        ASSERT_TRUE(frame.Create());  // the only copy takes the hot keys at creation
        EXPECT_TRUE(frame.Desktop().m_ownsHotKeys)
            << "a refused key leaves the ownership with this copy";
        EXPECT_EQ(frame.StatusBar()->PaneText(kPanePicture), QString::fromUtf8("热键注册失败！"));
        EXPECT_FALSE(rival.Grab('w', kCtrlShift)) << "the summon key is still taken";

        rival.Ungrab('b', kCtrlAlt);
        frame.Desktop().OnControlHotKeys(true);  // as after the options changed
        EXPECT_FALSE(rival.Grab('b', kCtrlAlt)) << "registering again takes the freed key";
    }
    EXPECT_TRUE(rival.GrabWithin('b', kCtrlAlt, 3000)) << "the keys go with the frame";
    g_messageBoxAnswer = nullptr;
    g_sharedInstance.Close();
}

}  // namespace
