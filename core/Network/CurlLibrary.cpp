// libcurl is loaded when the first transfer or URL parse needs it, not with the program: it brings
// some twenty libraries of its own (TLS, Kerberos, LDAP, SSH…) whose loading the window's first
// paint would otherwise wait for. The program calls the usual curl functions; the ones it uses are
// defined here and forward to the library, loaded on first use. Without the library, every call
// fails the way libcurl reports failures (a null handle, CURLE_FAILED_INIT), and the transfer
// that made it reports an error.
#define CURL_DISABLE_TYPECHECK
#include <curl/curl.h>

#include <cstdarg>

#include "Base/LazyLibrary.hpp"

namespace {

const kovra::LazyLibrary curlLibrary("libcurl.so.4");

} // namespace

#define KOVRA_CURL_FORWARD(...) KOVRA_LAZY_FORWARD(curlLibrary, __VA_ARGS__)

KOVRA_CURL_FORWARD(CURLcode, curl_global_init, CURLE_FAILED_INIT, (long flags), (flags))
KOVRA_CURL_FORWARD(void, curl_free, , (void* pointer), (pointer))
KOVRA_CURL_FORWARD(CURL*, curl_easy_init, nullptr, (void), ())
KOVRA_CURL_FORWARD(void, curl_easy_cleanup, , (CURL * handle), (handle))
KOVRA_CURL_FORWARD(void, curl_easy_reset, , (CURL * handle), (handle))
KOVRA_CURL_FORWARD(CURLcode, curl_easy_perform, CURLE_FAILED_INIT, (CURL * handle), (handle))
KOVRA_CURL_FORWARD(const char*, curl_easy_strerror, "libcurl could not be loaded", (CURLcode code), (code))
KOVRA_CURL_FORWARD(CURLM*, curl_multi_init, nullptr, (void), ())
KOVRA_CURL_FORWARD(CURLMcode, curl_multi_cleanup, CURLM_INTERNAL_ERROR, (CURLM * multi), (multi))
KOVRA_CURL_FORWARD(CURLMcode, curl_multi_add_handle, CURLM_INTERNAL_ERROR, (CURLM * multi, CURL* handle),
                   (multi, handle))
KOVRA_CURL_FORWARD(CURLMcode, curl_multi_remove_handle, CURLM_INTERNAL_ERROR, (CURLM * multi, CURL* handle),
                   (multi, handle))
KOVRA_CURL_FORWARD(CURLMcode, curl_multi_perform, CURLM_INTERNAL_ERROR, (CURLM * multi, int* running),
                   (multi, running))
KOVRA_CURL_FORWARD(CURLMcode, curl_multi_poll, CURLM_INTERNAL_ERROR,
                   (CURLM * multi, struct curl_waitfd extra[], unsigned int count, int timeout, int* ready),
                   (multi, extra, count, timeout, ready))
KOVRA_CURL_FORWARD(CURLMsg*, curl_multi_info_read, nullptr, (CURLM * multi, int* left), (multi, left))
KOVRA_CURL_FORWARD(CURLSH*, curl_share_init, nullptr, (void), ())
KOVRA_CURL_FORWARD(CURLSHcode, curl_share_cleanup, CURLSHE_NOT_BUILT_IN, (CURLSH * share), (share))
KOVRA_CURL_FORWARD(struct curl_slist*, curl_slist_append, nullptr, (struct curl_slist * list, const char* text),
                   (list, text))
KOVRA_CURL_FORWARD(void, curl_slist_free_all, , (struct curl_slist * list), (list))
KOVRA_CURL_FORWARD(CURLU*, curl_url, nullptr, (void), ())
KOVRA_CURL_FORWARD(void, curl_url_cleanup, , (CURLU * url), (url))
KOVRA_CURL_FORWARD(CURLUcode, curl_url_get, CURLUE_OUT_OF_MEMORY,
                   (CURLU * url, CURLUPart part, char** text, unsigned int flags), (url, part, text, flags))
KOVRA_CURL_FORWARD(CURLUcode, curl_url_set, CURLUE_OUT_OF_MEMORY,
                   (CURLU * url, CURLUPart part, const char* text, unsigned int flags), (url, part, text, flags))

#undef KOVRA_CURL_FORWARD

// The option functions take one argument of the option's type through "...", so they read it as
// that type and hand it on.
extern "C" KOVRA_LAZY_HIDDEN CURLcode curl_easy_setopt(CURL* handle, CURLoption option, ...)
{
    static const auto real = curlLibrary.function<CURLcode (*)(CURL*, CURLoption, ...)>("curl_easy_setopt");
    if (!real) return CURLE_FAILED_INIT;
    va_list arguments;
    va_start(arguments, option);
    CURLcode result;
    if (option < CURLOPTTYPE_OBJECTPOINT) result = real(handle, option, va_arg(arguments, long));
    else if (option < CURLOPTTYPE_FUNCTIONPOINT) result = real(handle, option, va_arg(arguments, void*));
    else if (option < CURLOPTTYPE_OFF_T) result = real(handle, option, va_arg(arguments, void (*)()));
    else if (option < CURLOPTTYPE_BLOB) result = real(handle, option, va_arg(arguments, curl_off_t));
    else result = real(handle, option, va_arg(arguments, void*));
    va_end(arguments);
    return result;
}

extern "C" KOVRA_LAZY_HIDDEN CURLSHcode curl_share_setopt(CURLSH* share, CURLSHoption option, ...)
{
    static const auto real = curlLibrary.function<CURLSHcode (*)(CURLSH*, CURLSHoption, ...)>("curl_share_setopt");
    if (!real) return CURLSHE_NOT_BUILT_IN;
    va_list arguments;
    va_start(arguments, option);
    CURLSHcode result;
    switch (option) {
    case CURLSHOPT_SHARE:
    case CURLSHOPT_UNSHARE: result = real(share, option, va_arg(arguments, int)); break;
    case CURLSHOPT_LOCKFUNC:
    case CURLSHOPT_UNLOCKFUNC: result = real(share, option, va_arg(arguments, void (*)())); break;
    default: result = real(share, option, va_arg(arguments, void*)); break;
    }
    va_end(arguments);
    return result;
}

extern "C" KOVRA_LAZY_HIDDEN CURLcode curl_easy_getinfo(CURL* handle, CURLINFO info, ...)
{
    static const auto real = curlLibrary.function<CURLcode (*)(CURL*, CURLINFO, ...)>("curl_easy_getinfo");
    if (!real) return CURLE_FAILED_INIT;
    va_list arguments;
    va_start(arguments, info);
    CURLcode result = real(handle, info, va_arg(arguments, void*));
    va_end(arguments);
    return result;
}
