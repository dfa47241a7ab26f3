#include "web/CurlLibrary.h"

#include <dlfcn.h>

#include <mutex>

namespace {

CurlLibrary g_curl{};
const CurlLibrary* g_loaded = nullptr;

template <typename F>
bool Resolve(void* handle, const char* name, F& into) {
    into = reinterpret_cast<F>(dlsym(handle, name));
    return into != nullptr;
}

const CurlLibrary* Load() {
    void* handle = dlopen("libcurl.so.4", RTLD_NOW | RTLD_LOCAL);
    if (!handle) return nullptr;
    CurlLibrary& c = g_curl;
    const bool all =
        Resolve(handle, "curl_global_init", c.global_init) &&
        Resolve(handle, "curl_easy_init", c.easy_init) &&
        Resolve(handle, "curl_easy_cleanup", c.easy_cleanup) &&
        Resolve(handle, "curl_easy_reset", c.easy_reset) &&
        Resolve(handle, "curl_easy_setopt", c.easy_setopt) &&
        Resolve(handle, "curl_easy_getinfo", c.easy_getinfo) &&
        Resolve(handle, "curl_easy_perform", c.easy_perform) &&
        Resolve(handle, "curl_slist_append", c.slist_append) &&
        Resolve(handle, "curl_slist_free_all", c.slist_free_all) &&
        Resolve(handle, "curl_url", c.url) && Resolve(handle, "curl_url_cleanup", c.url_cleanup) &&
        Resolve(handle, "curl_url_get", c.url_get) && Resolve(handle, "curl_url_set", c.url_set) &&
        Resolve(handle, "curl_free", c.free);
    // The library stays loaded for the program's life: handles made from it may outlive any
    // one client.
    if (!all || c.global_init(CURL_GLOBAL_DEFAULT) != CURLE_OK) return nullptr;
    return &g_curl;
}

}  // namespace

const CurlLibrary* LoadCurl() {
    // Once for the whole program, before any handle, as libcurl wants: the clients run on
    // several threads.
    static std::once_flag once;
    std::call_once(once, [] { g_loaded = Load(); });
    return g_loaded;
}

const CurlLibrary& Curl() { return g_curl; }
