// libcurl, loaded when the first HTTP request is made: a session that never goes to the web
// does not carry the library and the TLS stack it brings (about 5 MB of resident pages and
// their start-up relocations).
#pragma once

#include <curl/curl.h>

struct CurlLibrary {
    decltype(&curl_global_init) global_init;
    decltype(&curl_easy_init) easy_init;
    decltype(&curl_easy_cleanup) easy_cleanup;
    decltype(&curl_easy_reset) easy_reset;
    decltype(&curl_easy_setopt) easy_setopt;
    decltype(&curl_easy_getinfo) easy_getinfo;
    decltype(&curl_easy_perform) easy_perform;
    decltype(&curl_slist_append) slist_append;
    decltype(&curl_slist_free_all) slist_free_all;
    decltype(&curl_url) url;
    decltype(&curl_url_cleanup) url_cleanup;
    decltype(&curl_url_get) url_get;
    decltype(&curl_url_set) url_set;
    decltype(&curl_free) free;
};

// The library, loaded and globally initialised on the first call (from any thread); null when
// it cannot be loaded or lacks one of the functions, and then on every later call too.
const CurlLibrary* LoadCurl();

// The loaded library; only after LoadCurl() has answered non-null.
const CurlLibrary& Curl();
