// Watches every host-name look-up of the test program at the system's own entry point,
// getaddrinfo, which this header defines for the program (include it in one file of a test
// program only). It counts the look-ups made on the main thread, the user-interface thread of
// the sessions under test, which must never wait for a name server; it answers names under
// ".invalid" (which never exist) as unknown without asking one; and it holds a look-up of
// kHeldName until the test lets it go, so that a test can act while a look-up is surely
// pending. Every other name goes to the system.
#pragma once

#include <dlfcn.h>
#include <netdb.h>

#include <chrono>
#include <condition_variable>
#include <mutex>
#include <string_view>
#include <thread>

namespace lookupwatch {

constexpr const char* kHeldName = "held.lookup.test";

struct Watch {
    std::mutex lock;
    std::condition_variable changed;
    int onMainThread = 0;  // look-ups made on the main thread
    int held = 0;          // look-ups of kHeldName waiting now
    bool open = false;     // held look-ups may return
};

inline Watch& Get() {
    static Watch* watch = new Watch;  // never destroyed: detached look-up threads may outlive main
    return *watch;
}

// Static initialisation runs on the main thread.
inline const std::thread::id kMainThread = std::this_thread::get_id();

inline int OnMainThread() {
    std::lock_guard<std::mutex> hold(Get().lock);
    return Get().onMainThread;
}

// Waits (without the event loop: look-ups run on threads of their own) until count look-ups
// of kHeldName are held.
inline bool WaitHeld(int count, int ms = 10000) {
    std::unique_lock<std::mutex> hold(Get().lock);
    return Get().changed.wait_for(hold, std::chrono::milliseconds(ms),
                                  [&] { return Get().held >= count; });
}

// Lets the held look-ups return (as unknown) and waits until they have.
inline bool ReleaseAndWait(int ms = 10000) {
    std::unique_lock<std::mutex> hold(Get().lock);
    Get().open = true;
    Get().changed.notify_all();
    return Get().changed.wait_for(hold, std::chrono::milliseconds(ms),
                                  [&] { return Get().held == 0; });
}

// Held look-ups wait again from now on.
inline void Close() {
    std::lock_guard<std::mutex> hold(Get().lock);
    Get().open = false;
}

}  // namespace lookupwatch

extern "C" int getaddrinfo(const char* node, const char* service, const addrinfo* hints,
                           addrinfo** res) {
    using namespace lookupwatch;
    using Real = int (*)(const char*, const char*, const addrinfo*, addrinfo**);
    static const Real real = reinterpret_cast<Real>(dlsym(RTLD_NEXT, "getaddrinfo"));
    Watch& w = Get();
    const std::string_view name = node ? node : "";
    {
        std::unique_lock<std::mutex> hold(w.lock);
        const bool mainThread = std::this_thread::get_id() == kMainThread;
        if (mainThread) ++w.onMainThread;
        // Held on the main thread, it would wait for the test that is to let it go.
        if (name == kHeldName && !mainThread) {
            ++w.held;
            w.changed.notify_all();
            w.changed.wait(hold, [&] { return w.open; });
            --w.held;
            w.changed.notify_all();
            return EAI_NONAME;
        }
    }
    if (name == kHeldName) return EAI_NONAME;
    constexpr std::string_view kInvalid = ".invalid";
    if (name.size() >= kInvalid.size() && name.substr(name.size() - kInvalid.size()) == kInvalid)
        return EAI_NONAME;
    return real(node, service, hints, res);
}
