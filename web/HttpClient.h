// The one HTTP client of the program, on libcurl: plain and TLS, one request at a time on the
// calling thread, every request bounded in time and stoppable. The update check, the attachment
// upload and the picture downloads all go through it; each says what it sends and takes what
// arrives through callbacks.
//
// Redirects are never followed here: every caller has rules of its own for them. Certificates
// are always verified; a test can name the authority it trusts in VEXAL_CA_FILE.
#pragma once

#include <cstddef>
#include <functional>
#include <string>
#include <string_view>
#include <vector>

struct HttpLimits {
    long connectTimeoutMs = 0;     // 0: libcurl's own
    long totalSeconds = 0;         // the whole request, 0: none
    long stallBytesPerSecond = 0;  // slower than this for stallSeconds (both directions) fails
    long stallSeconds = 0;
    long long maxBodyBytes = 0;  // an announced length beyond it fails at once, 0: none
    // Nothing at all arriving for this long (also while connecting or while a header line
    // trickles in, which libcurl's own stall check does not see) ends the request as idle.
    int idleSeconds = 0;
    // The body, from the end of the reply's header block on, must bring at least this many bytes
    // a second on average over every window of bodyRateSeconds; a slower one ends the request.
    long minBodyBytesPerSecond = 0;
    int bodyRateSeconds = 0;
};

struct HttpRequest {
    std::string url;
    std::vector<std::string> headers;  // extra request header lines
    std::string userAgent;             // empty: none
    std::string acceptEncoding;        // non-empty: ask for compressed bodies and unpack them
    bool post = false;
    std::string postBody;  // for post without a reader
    // A streamed post body of readSize bytes (libcurl's read callback and its data).
    std::size_t (*read)(char*, std::size_t, std::size_t, void*) = nullptr;
    void* readData = nullptr;
    long long readSize = 0;
    bool ignoreLength = false;  // the caller counts the body itself
    HttpLimits limits;
    std::function<bool()> stop;  // true ends the request as soon as it can
    // Each header line as it arrives, line end included; false ends the request.
    std::function<bool(std::string_view line)> onHeader;
    // Body bytes as they arrive; false ends the request.
    std::function<bool(const char* data, std::size_t size)> onBody;
};

struct HttpResult {
    bool opened = false;    // the request could be set up
    int code = 0;           // libcurl's result (CURLcode), 0 = done
    long status = 0;        // the last HTTP status seen
    bool idle = false;      // ended because nothing arrived for limits.idleSeconds
    bool stopped = false;   // ended because stop() said so
    bool slowBody = false;  // ended because the body came slower than the limits allow
    bool Ok() const { return opened && code == 0; }
    bool NothingReceived() const;     // the peer closed without a byte of reply
    bool TooLarge() const;            // beyond maxBodyBytes
    bool CertificateRefused() const;  // the server's certificate did not verify
};

class CHttpClient {
public:
    CHttpClient();
    ~CHttpClient();
    CHttpClient(const CHttpClient&) = delete;
    CHttpClient& operator=(const CHttpClient&) = delete;

    bool Open();  // false when libcurl cannot make a handle
    // One request; an open connection to the same server is used again.
    HttpResult Perform(const HttpRequest& request);

private:
    void* m_curl = nullptr;  // CURL*
};
