/*
 * Runs one HTTP request at a time on a libcurl easy handle that is kept between requests. Perform
 * resets the handle, sets its options from the request and blocks in easy_perform, while the
 * callbacks work on one Exchange that lives on Perform's stack. The header and body callbacks note
 * activity and pass the bytes to the request's own functions. The progress callback ends the
 * transfer on a stop request, an idle connection or a slow body, and marks which it was in the
 * result. Open has to succeed before the handle is used, since it also loads the library behind
 * Curl().
 */
#include "web/HttpClient.h"

#include "web/CurlLibrary.h"

#include <linux/tcp.h>
#include <netinet/in.h>
#include <sys/socket.h>

#include <chrono>
#include <cstdlib>
#include <mutex>

namespace {

using Clock = std::chrono::steady_clock;

// What the callbacks of one request share.
struct Exchange {
    // Borrowed pointers, valid only until Perform returns.
    const HttpRequest* request;
    CURL* curl;
    HttpResult* result;
    Clock::time_point lastActivity = Clock::now();
    unsigned long long onWire = 0;  // bytes the connection had received at the last look
    bool inBody = false;            // the header block of the final reply has ended
    Clock::time_point windowStart{};
    long long windowBytes = 0;               // body bytes since windowStart
    curl_socket_t socket = CURL_SOCKET_BAD;  // of a new connection, else libcurl says
};

// libcurl passes header lines with their line end, so a blank line is never an empty view.
bool IsBlankLine(std::string_view line) { return line == "\r\n" || line == "\n"; }

// The final reply's header block ends with a blank line after a status other than 1xx.
void NoteHeaderLine(Exchange& x, std::string_view line) {
    if (!IsBlankLine(line)) return;
    long status = 0;
    Curl().easy_getinfo(x.curl, CURLINFO_RESPONSE_CODE, &status);
    // With "100 Continue" before a 200, the first blank line is passed over and the second one
    // starts the body.
    if (status >= 100 && status < 200) return;
    x.inBody = true;
    // The rate window opens here, so the time the server takes to answer is not held against the
    // body.
    x.windowStart = Clock::now();
    x.windowBytes = 0;
}

// Tells whether a full window fell below the lowest rate, and opens the next one if not. With 1000
// bytes/s over 10 s, 9000 bytes after 10000 ms give 9000000 < 10000000, too slow. The bytes are
// counted as OnBody gets them, after any content decoding.
bool BodyTooSlow(Exchange& x) {
    const HttpLimits& limits = x.request->limits;
    if (!x.inBody || limits.bodyRateSeconds <= 0) return false;
    const auto now = Clock::now();
    const long long ms =
        std::chrono::duration_cast<std::chrono::milliseconds>(now - x.windowStart).count();
    if (ms < limits.bodyRateSeconds * 1000LL) return false;
    if (x.windowBytes * 1000 < limits.minBodyBytesPerSecond * ms) return true;
    x.windowStart = now;
    x.windowBytes = 0;
    return false;
}

// Every byte the connection has received, TLS records and header fragments included.
unsigned long long SocketBytesReceived(const Exchange& x) {
    // OnSocket runs only when a socket is created; on a reused connection libcurl has to be asked.
    curl_socket_t fd = x.socket;
    if (fd == CURL_SOCKET_BAD &&
        Curl().easy_getinfo(x.curl, CURLINFO_ACTIVESOCKET, &fd) != CURLE_OK)
        return 0;
    if (fd == CURL_SOCKET_BAD) return 0;
    tcp_info info{};
    socklen_t length = sizeof info;
    // A failed query reads as 0, and then only headers and body bytes count as activity.
    if (::getsockopt(fd, IPPROTO_TCP, TCP_INFO, &info, &length) != 0) return 0;
    return info.tcpi_bytes_received;
}

int OnSocket(void* user, curl_socket_t fd, curlsocktype) {
    static_cast<Exchange*>(user)->socket = fd;
    return CURL_SOCKOPT_OK;
}

void Touch(Exchange& x) { x.lastActivity = Clock::now(); }

size_t OnHeader(char* data, size_t size, size_t count, void* user) {
    auto& x = *static_cast<Exchange*>(user);
    const size_t bytes = size * count;
    Touch(x);
    NoteHeaderLine(x, std::string_view(data, bytes));
    // Returning a count other than the one given makes libcurl abort the transfer; this is how the
    // request's callback refuses a line.
    if (x.request->onHeader && !x.request->onHeader(std::string_view(data, bytes))) return 0;
    return bytes;
}

size_t OnBody(char* data, size_t size, size_t count, void* user) {
    auto& x = *static_cast<Exchange*>(user);
    const size_t bytes = size * count;
    Touch(x);
    x.windowBytes += static_cast<long long>(bytes);
    if (x.request->onBody && !x.request->onBody(data, bytes)) return 0;
    return bytes;
}

int OnProgress(void* user, curl_off_t, curl_off_t, curl_off_t, curl_off_t) {
    auto& x = *static_cast<Exchange*>(user);
    // A non-zero return aborts the transfer; the flag set before it tells the caller why, as
    // libcurl's code is the same for all three reasons.
    if (x.request->stop && x.request->stop()) return x.result->stopped = true, 1;
    const unsigned long long onWire = SocketBytesReceived(x);
    // Compared for inequality, so a new connection whose counter starts lower counts as activity
    // too. Bytes sent do not count.
    if (onWire != x.onWire) x.onWire = onWire, Touch(x);
    const int idle = x.request->limits.idleSeconds;
    if (idle > 0 && Clock::now() - x.lastActivity >= std::chrono::seconds(idle))
        return x.result->idle = true, 1;
    if (BodyTooSlow(x)) return x.result->slowBody = true, 1;
    return 0;
}

// A limit of 0 or less sets nothing and leaves libcurl's default, which easy_reset has just
// restored.
void SetLimits(CURL* curl, const HttpLimits& limits) {
    if (limits.connectTimeoutMs > 0)
        Curl().easy_setopt(curl, CURLOPT_CONNECTTIMEOUT_MS, limits.connectTimeoutMs);
    if (limits.totalSeconds > 0) Curl().easy_setopt(curl, CURLOPT_TIMEOUT, limits.totalSeconds);
    if (limits.stallSeconds > 0) {
        Curl().easy_setopt(curl, CURLOPT_LOW_SPEED_LIMIT, limits.stallBytesPerSecond);
        Curl().easy_setopt(curl, CURLOPT_LOW_SPEED_TIME, limits.stallSeconds);
    }
    if (limits.maxBodyBytes > 0)
        Curl().easy_setopt(curl, CURLOPT_MAXFILESIZE_LARGE,
                           static_cast<curl_off_t>(limits.maxBodyBytes));
}

void SetBody(CURL* curl, const HttpRequest& request) {
    // A read callback takes precedence over post and postBody; without either the request is a
    // GET.
    if (request.read) {
        Curl().easy_setopt(curl, CURLOPT_POST, 1L);
        Curl().easy_setopt(curl, CURLOPT_READFUNCTION, request.read);
        Curl().easy_setopt(curl, CURLOPT_READDATA, request.readData);
        Curl().easy_setopt(curl, CURLOPT_POSTFIELDSIZE_LARGE,
                           static_cast<curl_off_t>(request.readSize));
    } else if (request.post) {
        // libcurl keeps only the pointer, so the request must stay unchanged until easy_perform
        // returns. The explicit size lets the body hold zero bytes.
        Curl().easy_setopt(curl, CURLOPT_POSTFIELDS, request.postBody.c_str());
        Curl().easy_setopt(curl, CURLOPT_POSTFIELDSIZE_LARGE,
                           static_cast<curl_off_t>(request.postBody.size()));
    } else {
        Curl().easy_setopt(curl, CURLOPT_HTTPGET, 1L);
    }
}

// An empty list of lines also gives null, so success is told through ok and not through the
// result.
curl_slist* HeaderList(const std::vector<std::string>& lines, bool& ok) {
    curl_slist* list = nullptr;
    ok = true;
    for (const std::string& line : lines) {
        curl_slist* more = Curl().slist_append(list, line.c_str());
        if (!more) {
            // A failed append leaves the old list alive, and it still has to be freed.
            Curl().slist_free_all(list);
            ok = false;
            return nullptr;
        }
        list = more;
    }
    return list;
}

}  // namespace

bool HttpResult::NothingReceived() const { return code == CURLE_GOT_NOTHING; }
bool HttpResult::TooLarge() const { return code == CURLE_FILESIZE_EXCEEDED; }
bool HttpResult::CertificateRefused() const { return code == CURLE_PEER_FAILED_VERIFICATION; }

CHttpClient::CHttpClient() = default;

CHttpClient::~CHttpClient() {
    // A handle exists only after LoadCurl has succeeded, so Curl() is usable here.
    if (m_curl) Curl().easy_cleanup(static_cast<CURL*>(m_curl));
}

// May be called repeatedly: the handle is made once and then kept.
bool CHttpClient::Open() {
    if (!LoadCurl()) return false;
    if (!m_curl) m_curl = Curl().easy_init();
    return m_curl != nullptr;
}

HttpResult CHttpClient::Perform(const HttpRequest& request) {
    HttpResult result;
    Open();
    CURL* curl = static_cast<CURL*>(m_curl);
    bool listed = false;
    curl_slist* headers = curl ? HeaderList(request.headers, listed) : nullptr;
    // Nothing is left to free here: HeaderList has released a partial list itself.
    if (!curl || !listed) return result;
    result.opened = true;
    // Filled by position, so the values must follow the order of Exchange's fields.
    Exchange exchange{&request, curl,         &result, Clock::now(),   0,
                      false,    Clock::now(), 0,       CURL_SOCKET_BAD};
    Curl().easy_reset(curl);  // keeps the open connection for the next request
    Curl().easy_setopt(curl, CURLOPT_URL, request.url.c_str());
    Curl().easy_setopt(curl, CURLOPT_PROTOCOLS_STR, "http,https");
    Curl().easy_setopt(curl, CURLOPT_HTTP_VERSION, CURL_HTTP_VERSION_1_1);
    // Redirects are not followed; a 3xx reply reaches the caller as it is.
    Curl().easy_setopt(curl, CURLOPT_FOLLOWLOCATION, 0L);
    // Keeps libcurl from using signals for time-outs, which would not work with requests on
    // several threads.
    Curl().easy_setopt(curl, CURLOPT_NOSIGNAL, 1L);
    if (const char* ca = std::getenv("VEXAL_CA_FILE"); ca && *ca)
        Curl().easy_setopt(curl, CURLOPT_CAINFO, ca);
    if (!request.userAgent.empty())
        Curl().easy_setopt(curl, CURLOPT_USERAGENT, request.userAgent.c_str());
    if (!request.acceptEncoding.empty())
        Curl().easy_setopt(curl, CURLOPT_ACCEPT_ENCODING, request.acceptEncoding.c_str());
    if (request.ignoreLength) Curl().easy_setopt(curl, CURLOPT_IGNORE_CONTENT_LENGTH, 1L);
    Curl().easy_setopt(curl, CURLOPT_HTTPHEADER, headers);
    SetLimits(curl, request.limits);
    SetBody(curl, request);
    Curl().easy_setopt(curl, CURLOPT_HEADERFUNCTION, OnHeader);
    Curl().easy_setopt(curl, CURLOPT_HEADERDATA, &exchange);
    Curl().easy_setopt(curl, CURLOPT_WRITEFUNCTION, OnBody);
    Curl().easy_setopt(curl, CURLOPT_WRITEDATA, &exchange);
    Curl().easy_setopt(curl, CURLOPT_XFERINFOFUNCTION, OnProgress);
    Curl().easy_setopt(curl, CURLOPT_XFERINFODATA, &exchange);
    // Progress calls are off by default; without this line OnProgress would not run, and stop,
    // idle and body rate would go unchecked.
    Curl().easy_setopt(curl, CURLOPT_NOPROGRESS, 0L);
    Curl().easy_setopt(curl, CURLOPT_SOCKOPTFUNCTION, OnSocket);
    Curl().easy_setopt(curl, CURLOPT_SOCKOPTDATA, &exchange);
    result.code = Curl().easy_perform(curl);
    // Stays 0 when no status line has arrived.
    Curl().easy_getinfo(curl, CURLINFO_RESPONSE_CODE, &result.status);
    // The handle outlives the list, so its pointer is cleared before the list is freed.
    Curl().easy_setopt(curl, CURLOPT_HTTPHEADER, nullptr);
    Curl().slist_free_all(headers);
    return result;
}
