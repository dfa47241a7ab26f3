// libcurl is opened on the first request instead of at exec: with what it pulls in (TLS, LDAP,
// SSH, IDN, HTTP/2) it is a fair part of what every start maps and relocates, and most runs
// never make a request. These definitions stand for the entry points of it the program calls;
// without the library, a handle cannot be had and every request fails as libcurl's own would.
#define CURL_DISABLE_TYPECHECK
#include <curl/curl.h>

#include <dlfcn.h>

#include <cstdarg>
#include <mutex>

namespace {

struct CurlEntries {
    CURLcode (*globalInit)(long);
    CURL* (*easyInit)();
    void (*easyCleanup)(CURL*);
    void (*easyReset)(CURL*);
    CURLcode (*easySetopt)(CURL*, CURLoption, ...);
    CURLcode (*easyGetinfo)(CURL*, CURLINFO, ...);
    CURLcode (*easyPerform)(CURL*);
    curl_slist* (*slistAppend)(curl_slist*, const char*);
    void (*slistFreeAll)(curl_slist*);
    void (*free)(void*);
    CURLU* (*url)();
    void (*urlCleanup)(CURLU*);
    CURLUcode (*urlGet)(CURLU*, CURLUPart, char**, unsigned int);
    CURLUcode (*urlSet)(CURLU*, CURLUPart, const char*, unsigned int);
};

template <typename Entry>
bool Take(void* library, Entry& entry, const char* name) {
    entry = reinterpret_cast<Entry>(::dlsym(library, name));
    return entry != nullptr;
}

// Loaded once and kept to the end: handles may live as long as the program.
const CurlEntries* Curl() {
    static CurlEntries entries{};
    static bool complete = false;
    static std::once_flag once;
    std::call_once(once, [] {
        void* library = ::dlopen("libcurl.so.4", RTLD_NOW | RTLD_LOCAL);
        if (!library) return;
        CurlEntries& e = entries;
        complete = Take(library, e.globalInit, "curl_global_init") && Take(library, e.easyInit, "curl_easy_init") &&
                   Take(library, e.easyCleanup, "curl_easy_cleanup") && Take(library, e.easyReset, "curl_easy_reset") &&
                   Take(library, e.easySetopt, "curl_easy_setopt") && Take(library, e.easyGetinfo, "curl_easy_getinfo") &&
                   Take(library, e.easyPerform, "curl_easy_perform") && Take(library, e.slistAppend, "curl_slist_append") &&
                   Take(library, e.slistFreeAll, "curl_slist_free_all") && Take(library, e.free, "curl_free") &&
                   Take(library, e.url, "curl_url") && Take(library, e.urlCleanup, "curl_url_cleanup") &&
                   Take(library, e.urlGet, "curl_url_get") && Take(library, e.urlSet, "curl_url_set");
    });
    return complete ? &entries : nullptr;
}

}  // namespace

extern "C" {

CURLcode curl_global_init(long flags) {
    const CurlEntries* c = Curl();
    return c ? c->globalInit(flags) : CURLE_FAILED_INIT;
}

CURL* curl_easy_init() {
    const CurlEntries* c = Curl();
    return c ? c->easyInit() : nullptr;
}

// Handles exist only where the library was loaded.
void curl_easy_cleanup(CURL* curl) {
    if (curl) Curl()->easyCleanup(curl);
}

void curl_easy_reset(CURL* curl) {
    if (curl) Curl()->easyReset(curl);
}

// Every option takes one argument, whose type its number's range names.
CURLcode curl_easy_setopt(CURL* curl, CURLoption option, ...) {
    if (!curl) return CURLE_BAD_FUNCTION_ARGUMENT;
    const auto set = Curl()->easySetopt;
    va_list args;
    va_start(args, option);
    CURLcode code;
    if (option < CURLOPTTYPE_OBJECTPOINT) code = set(curl, option, va_arg(args, long));
    else if (option < CURLOPTTYPE_FUNCTIONPOINT) code = set(curl, option, va_arg(args, void*));
    else if (option < CURLOPTTYPE_OFF_T) code = set(curl, option, va_arg(args, void (*)()));
    else if (option < CURLOPTTYPE_BLOB) code = set(curl, option, va_arg(args, curl_off_t));
    else code = set(curl, option, va_arg(args, void*));
    va_end(args);
    return code;
}

// Every item is answered through a pointer.
CURLcode curl_easy_getinfo(CURL* curl, CURLINFO info, ...) {
    if (!curl) return CURLE_BAD_FUNCTION_ARGUMENT;
    va_list args;
    va_start(args, info);
    const CURLcode code = Curl()->easyGetinfo(curl, info, va_arg(args, void*));
    va_end(args);
    return code;
}

CURLcode curl_easy_perform(CURL* curl) {
    return curl ? Curl()->easyPerform(curl) : CURLE_BAD_FUNCTION_ARGUMENT;
}

curl_slist* curl_slist_append(curl_slist* list, const char* text) {
    const CurlEntries* c = Curl();
    return c ? c->slistAppend(list, text) : nullptr;
}

void curl_slist_free_all(curl_slist* list) {
    if (list) Curl()->slistFreeAll(list);
}

void curl_free(void* p) {
    if (p) Curl()->free(p);
}

CURLU* curl_url() {
    const CurlEntries* c = Curl();
    return c ? c->url() : nullptr;
}

void curl_url_cleanup(CURLU* url) {
    if (url) Curl()->urlCleanup(url);
}

CURLUcode curl_url_get(CURLU* url, CURLUPart what, char** part, unsigned int flags) {
    return url ? Curl()->urlGet(url, what, part, flags) : CURLUE_BAD_HANDLE;
}

CURLUcode curl_url_set(CURLU* url, CURLUPart what, const char* part, unsigned int flags) {
    return url ? Curl()->urlSet(url, what, part, flags) : CURLUE_BAD_HANDLE;
}

}  // extern "C"
