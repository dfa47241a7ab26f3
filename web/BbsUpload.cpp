/*
 * Logs in to a board's web site over HTTP, uploads one local file or deletes named remote ones,
 * and logs out, telling a sink about each step. Run drives the session on the worker's thread:
 * Login obtains the cookie values that later requests carry, Upload posts the form and then
 * fetches the page named in the reply to read the link from it. Requests go through Perform, which
 * watches the control flags shared with the thread that asks for a stop. The worker keeps the
 * session between runs, so a continuous upload can stay logged in.
 */
#include "web/BbsUpload.h"

#include "platform/SafeFile.h"
#include "session/core/Charset.h"
#include "session/core/ProgramPaths.h"
#include "session/core/TextHelpers.h"
#include "web/CurlLibrary.h"
#include "web/HttpClient.h"
#include "web/UrlEncode.h"

#include <algorithm>
#include <cerrno>
#include <chrono>
#include <cstdio>
#include <cstdlib>
#include <fstream>

#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

namespace {

constexpr long kConnectTimeoutMs = 5000;
constexpr long kStallSeconds = 5;        // a send or receive that moves nothing this long fails
constexpr size_t kReplyBytes = 1 << 20;  // a reply is cut here, so a flood costs no memory
// The most of the file one read call hands over, however much room libcurl offers. It also sets
// how often progress is written: 1 MiB gives at least 256 lines.
constexpr size_t kFilePiece = 4096;
// The delimiter line of the form's parts. The header names the boundary without the two dashes
// every delimiter line starts with, so that servers which parse the form by the rules find the
// parts, and those which search for the delimiter text find it all the same.
constexpr std::string_view kDelimiter = "-----------------------------7d42bf2da035e";
constexpr std::string_view kUserAgent =
    "User-Agent: Mozilla/4.0 (compatible; MSIE 6.0; Windows NT 5.0)";

// The program's own texts are written in UTF-8 here; the status lines and the pages are GBK.
std::string G(const char* utf8) { return Utf8ToGbk(utf8); }

// The progress and failure lines a run writes, from the string table (the language pack's texts
// when one is active). The server's own words that a reply is searched for stay as they are.
constexpr int kProgressText = 61500, kAwaitingReplyText = 61501, kUploadFailedText = 61502,
              kUnknownErrorText = 61503, kDeletedText = 61504, kStatusFailedText = 61505,
              kLoggingInText = 61506, kOpenFailedText = 61507, kSendFailedText = 61508,
              kConnectFailedText = 61509, kBadAccountText = 61510, kLoggedInText = 61511,
              kUploadingText = 61512, kLocalFileFailedText = 61513,
              kUploadRequestFailedText = 61514, kUploadDataFailedText = 61515,
              kUploadEndFailedText = 61516, kFetchingLinkText = 61517,
              kPageRequestFailedText = 61518, kUploadedText = 61519, kLinkIsText = 61520,
              kDeletingText = 61521, kDeleteRequestFailedText = 61522, kLoggingOutText = 61523,
              kLogoutOpenFailedText = 61524, kLogoutSendFailedText = 61525, kLoggedOutText = 61526,
              kCannotOpenSiteText = 61527, kConnectingText = 61528, kBadSiteAddressText = 61529;

// LoadUploadTexts walks this range, so the ids must stay without gaps and these two must be its
// ends. A text outside it would be missing from the run's map and come out empty.
constexpr int kFirstText = kProgressText, kLastText = kBadSiteAddressText;

// The texts of the run on this thread, when it brought its own.
thread_local const std::map<int, std::string>* t_runTexts = nullptr;

// Points the thread at a run's texts for the length of a scope. It keeps the address, not a copy,
// so the map must outlive it; an empty map leaves the pointer null and Text reads the string
// table. The destructor sets null instead of restoring an earlier pointer, so two of these must
// not be nested on one thread.
struct RunTexts {
    explicit RunTexts(const std::map<int, std::string>& texts) {
        t_runTexts = texts.empty() ? nullptr : &texts;
    }
    ~RunTexts() { t_runTexts = nullptr; }
};

std::string Text(int id) {
    // The string table is read just when the run has no texts of its own. An id missing from the
    // run's map gives an empty string, not a look into the table.
    if (!t_runTexts) return LoadLangString(id);
    const auto it = t_runTexts->find(id);
    return it == t_runTexts->end() ? std::string() : it->second;
}

// The text of an id with its "%1" and "%2" filled in, in one pass, so a '%' in a file name is
// left as it is (in GBK a '%' is always the ASCII sign, never half of a pair).
std::string Filled(int id, const std::string& first, const std::string& second = {}) {
    const std::string text = Text(id);
    std::string out;
    for (size_t i = 0; i < text.size(); ++i) {
        // A '%' at the end of the text or before any other character is copied as it stands.
        const bool mark =
            text[i] == '%' && i + 1 < text.size() && (text[i + 1] == '1' || text[i + 1] == '2');
        if (!mark) {
            out += text[i];
            continue;
        }
        // The increment steps onto the digit, and the loop then passes it. What is put in is not
        // scanned again: "%1 (%2)" with "a%2" and "5" gives "a%2 (5)".
        out += text[++i] == '1' ? first : second;
    }
    return out;
}

std::string WithCode(int id, unsigned code) { return Filled(id, std::to_string(code)); }

std::string Encode(std::string_view text) { return CURLEncode().Encode(text); }

// The name inside the quoted "filename" of a form part: quote and line ends escaped the way
// browsers do, so a file name can neither end the quotes nor start a header of its own.
std::string FormFileName(std::string_view name) {
    std::string out;
    // Going byte by byte cannot split a GBK pair: its second byte is 0x40 or higher, above the
    // quote and the line ends.
    for (const char c : name) {
        if (c == '"')
            out += "%22";
        else if (c == '\r')
            out += "%0D";
        else if (c == '\n')
            out += "%0A";
        else
            out += c;
    }
    return out;
}

std::string Trim(std::string_view text) {
    const auto blank = [](char c) { return c == ' ' || c == '\t' || c == '\r' || c == '\n'; };
    while (!text.empty() && blank(text.front())) text.remove_prefix(1);
    while (!text.empty() && blank(text.back())) text.remove_suffix(1);
    return std::string(text);
}

// The text to remove must not be empty: an empty string is found at each position without
// shortening the text, and the loop would not end.
void RemoveAll(std::string& text, std::string_view what) {
    for (size_t at = text.find(what); at != std::string::npos; at = text.find(what, at))
        text.erase(at, what.size());
}

// Cuts from each '<' to the next '>', so "<b>x</b>" becomes "x". A '<' that is not closed ends the
// work and stays, with all that follows it.
void StripTags(std::string& text) {
    for (size_t open = text.find('<'); open != std::string::npos; open = text.find('<', open)) {
        const size_t close = text.find('>', open);
        if (close == std::string::npos) break;
        text.erase(open, close - open + 1);
    }
}

// The text from the given place to the next "<br>", or to the end of the page when there is none.
// The tag is matched in lower case.
std::string UpToBreak(std::string_view page, size_t from = 0) {
    const size_t br = page.find("<br>", from);
    return std::string(
        page.substr(from, br == std::string_view::npos ? std::string_view::npos : br - from));
}

// Failures from before a connection stands. Login reports these with a text of their own, apart
// from a request that broke off later.
bool ConnectFailure(CURLcode code) {
    return code == CURLE_COULDNT_CONNECT || code == CURLE_COULDNT_RESOLVE_HOST ||
           code == CURLE_COULDNT_RESOLVE_PROXY;
}

// The streamed form: head, the file in pieces with a progress line after each, tail.
struct FormStream {
    std::string head, tail;
    std::FILE* file = nullptr;
    // The file's size is taken once, when it is opened, and total is the length announced for the
    // whole form. Read has to deliver exactly total bytes.
    curl_off_t fileSize = 0, total = 0, fileSent = 0;
    size_t headAt = 0, tailAt = 0;
    const UploadSink* sink = nullptr;
    UploadControl* control = nullptr;

    // These two tell how far the body got into libcurl's hands, not what the server received.
    // Upload picks its failure text by them after the transfer.
    bool Started() const { return headAt > 0; }
    bool Complete() const { return tailAt == tail.size(); }

    // Copies as much as fits and moves the position on. With nothing left it returns 0, which from
    // the tail tells libcurl that the body has ended.
    static size_t CopyOut(const std::string& from, size_t& at, char* buffer, size_t room) {
        const size_t n = std::min(room, from.size() - at);
        from.copy(buffer, n, at);
        at += n;
        return n;
    }
    // libcurl's read callback. A call serves one part alone, so it may fill less than the room
    // offered; libcurl takes a short count and calls again.
    static size_t Read(char* buffer, size_t size, size_t count, void* user) {
        auto* s = static_cast<FormStream*>(user);
        const size_t room = size * count;
        // Looked at before each piece, so a stop cuts a long upload between two reads and not
        // after the whole file.
        if (s->control->stop || s->control->abort) return CURL_READFUNC_ABORT;
        if (s->headAt < s->head.size()) return CopyOut(s->head, s->headAt, buffer, room);
        if (s->fileSent < s->fileSize) {
            // The third bound holds the file to the size measured at opening: one that grows
            // meanwhile still sends just the announced length.
            const size_t want = static_cast<size_t>(std::min<curl_off_t>(
                {static_cast<curl_off_t>(room), static_cast<curl_off_t>(kFilePiece),
                 s->fileSize - s->fileSent}));
            const size_t got = std::fread(buffer, 1, want, s->file);
            if (got == 0) return CURL_READFUNC_ABORT;  // the file shrank: the length sent would lie
            s->fileSent += static_cast<curl_off_t>(got);
            // The share of the whole form, not of the file. With a head of 200 bytes, a tail of
            // 600 and a file of 9200, total is 10000: the first 4096 bytes give 42, and the file's
            // end gives 94. The 100 comes with the tail.
            const auto percent =
                (static_cast<curl_off_t>(s->head.size()) + s->fileSent) * 100 / s->total;
            s->sink->Say(Filled(kProgressText, std::to_string(percent)));
            return got;
        }
        const size_t n = CopyOut(s->tail, s->tailAt, buffer, room);
        // A call after the tail is out copies nothing. Without the test for n, it would write
        // these two lines a second time.
        if (n > 0 && s->Complete()) {
            s->sink->Say(Filled(kProgressText, "100"));
            s->sink->Say(Text(kAwaitingReplyText));
        }
        return n;
    }
};

// "temp.txt": the addresses of the run while it goes on; removed when the run ends. Like every
// log, it replaces a link or a FIFO put at its name, never writes through it.
class LinksFile {
public:
    explicit LinksFile(std::string path) : m_path(std::move(path)) {
        // Without a path the descriptor stays -1, and writing and the destructor do nothing.
        if (m_path.empty()) return;
        m_fd = OpenPrivateFile(m_path, O_TRUNC);
        Write(G("下面是本次上传得到的链接：\n"));
    }
    ~LinksFile() {
        if (m_fd < 0) return;
        ::close(m_fd);
        ::unlink(m_path.c_str());
    }
    // A copy would close the same descriptor and remove the same file a second time.
    LinksFile(const LinksFile&) = delete;
    LinksFile& operator=(const LinksFile&) = delete;
    void Add(const std::string& address) { Write(address + "\n"); }

private:
    void Write(const std::string& text) {
        if (m_fd >= 0) WriteAllBytes(m_fd, text);
    }
    std::string m_path;
    int m_fd = -1;
};

}  // namespace

// Rewrites a form value in place: the listed signs become "%" and two lower-case hex digits, a
// space becomes '+', and other bytes, GBK lead bytes among them, go through unchanged. "a b&c%"
// becomes "a+b%26c%25". Calling it twice on one text would escape the '%' signs of the first pass.
void EscapeFormValue(std::string& text) {
    static constexpr std::string_view kEscaped = "%`~!#$^&()+=|\\{}[];:'\",<>?/";
    std::string out;
    out.reserve(text.size());
    for (const char c : text) {
        if (kEscaped.find(c) != std::string_view::npos) {
            // Room for "%26" and its closing zero.
            char hex[4];
            std::snprintf(hex, sizeof hex, "%%%02x", static_cast<unsigned char>(c));
            out += hex;
        } else {
            out += c == ' ' ? '+' : c;
        }
    }
    text = std::move(out);
}

// Reads the login from a page that sets the number and key cookies twice: the first pair is passed
// over and the second is the result. Fewer than two full pairs, in that order, give nullopt, which
// Login reports as a bad account.
std::optional<BbsWebLogin> ParseLoginReply(std::string_view page) {
    size_t at = 0;
    const auto value = [&](std::string_view mark) -> std::optional<std::string> {
        const size_t found = page.find(mark, at);
        if (found == std::string_view::npos) return std::nullopt;
        const size_t start = found + mark.size();
        const size_t end = page.find('\'', start);
        if (end == std::string_view::npos) return std::nullopt;
        // The next search starts behind this value. Without that, the second look for the number
        // would find the first one again.
        at = end;
        return std::string(page.substr(start, end - start));
    };
    constexpr std::string_view kNum = "document.cookie='utmpnum=",
                               kKey = "document.cookie='utmpkey=";
    // Each search runs just when the one before it succeeded, so the last key stands for all four.
    const auto guestNum = value(kNum), guestKey = guestNum ? value(kKey) : std::nullopt;
    const auto num = guestKey ? value(kNum) : std::nullopt, key = num ? value(kKey) : std::nullopt;
    if (!key) return std::nullopt;
    BbsWebLogin login;
    // Text without digits gives 0. The key is read as unsigned since it may pass 2147483647, the
    // most a signed 32-bit number holds.
    login.utmpNum = static_cast<std::int32_t>(std::strtol(num->c_str(), nullptr, 10));
    login.utmpKey = static_cast<std::uint32_t>(std::strtoul(key->c_str(), nullptr, 10));
    return login;
}

// Takes what stands between "url=" and the next '>' as the page to fetch: "url=show?n=3>" gives
// "/cgi-bin/show?n=3". In the step returned, text is that path on success and a finished status
// line on failure, here with the page's start up to its first break.
UploadStep ParseUploadReply(std::string_view page) {
    const size_t url = page.find("url=");
    // A missing "url=" is passed on as npos, so the one test below covers both misses.
    const size_t close = url == std::string_view::npos ? url : page.find('>', url + 4);
    if (close == std::string_view::npos) return {false, Filled(kUploadFailedText, UpToBreak(page))};
    std::string path(page.substr(url + 4, close - url - 4));
    RemoveAll(path, "\r\n");
    return {true, "/cgi-bin/" + path};
}

// Finds the uploaded file's address on the result page: from the success mark to the next break,
// without tags and blanks, cut at the first '&'. So "<b>host/a.txt&t=1</b> <br>" after the mark
// gives "host/a.txt". On failure the text is a finished status line.
UploadStep ParseResultPage(std::string_view page) {
    // The page is GBK, so the words to look for are converted before the bytes are compared.
    const std::string mark = G("附件上载成功, URL为 "), error = G("错误");
    const size_t found = page.find(mark);
    if (found == std::string_view::npos) {
        std::string reason;
        // With the error word and a break after it, the reason is the text between them, the word
        // included. With the word but no break it is the unknown-error text, and without the word
        // it stays empty.
        if (const size_t e = page.find(error); e != std::string_view::npos)
            reason = page.find("<br>", e) == std::string_view::npos ? Text(kUnknownErrorText)
                                                                    : UpToBreak(page, e);
        return {false, Filled(kUploadFailedText, reason)};
    }
    const size_t start = found + mark.size();
    const size_t br = page.find("<br>", start);
    if (br == std::string_view::npos) return {false, Filled(kUploadFailedText, UpToBreak(page))};
    std::string address(page.substr(start, br - start));
    // Tags go before the cut at '&': an '&' inside a link tag's address would otherwise end the
    // text in the middle of the tag.
    StripTags(address);
    address = Trim(address);
    address = address.substr(0, address.find('&'));
    return {true, address};
}

// A page without the error word counts as deleted. An error with no break after it gives an empty
// line, which Delete leaves out.
std::string DeleteResultLine(std::string_view page, std::string_view fileName) {
    const size_t e = page.find(G("错误"));
    if (e == std::string_view::npos) return Filled(kDeletedText, std::string(fileName));
    return page.find("<br>", e) == std::string_view::npos ? std::string() : UpToBreak(page, e);
}

// ---- the session ----

struct BbsWebSession::Request {
    std::string path;  // from "/cgi-bin/"
    bool post = false;
    std::string body;              // a fixed body
    // Not owned, and it must live until Perform returns. When set, it is sent in place of post and
    // body.
    FormStream* stream = nullptr;  // or a streamed one
    std::vector<std::string> headers;
    bool stoppable = true;  // false: only the abort flag ends it (the log-out)
};

struct BbsWebSession::Reply {
    bool opened = false;  // the request could be set up
    // CURLE_OK says that the transfer went through, not that the server agreed; status has to be
    // looked at too.
    CURLcode code = CURLE_OK;
    long status = 0;
    std::string body;
};

BbsWebSession::BbsWebSession() = default;

BbsWebSession::~BbsWebSession() { Close(); }

// Drops the client but leaves the login values, which is why Run calls Logout first: that needs
// both.
void BbsWebSession::Close() { m_client.reset(); }

// Carries out one request and waits for its end. Run must have opened m_client and set m_base
// before.
BbsWebSession::Reply BbsWebSession::Perform(const Request& request, UploadControl& control) {
    HttpRequest http;
    http.url = m_base + request.path;
    http.headers = request.headers;
    http.headers.emplace_back("Expect:");  // the whole body goes at once, no 100-continue
    http.limits.connectTimeoutMs = kConnectTimeoutMs;
    // With the seconds below: a transfer slower than one byte a second for five seconds fails.
    http.limits.stallBytesPerSecond = 1;
    http.limits.stallSeconds = kStallSeconds;
    // The replies are searched as text: libcurl asks for compressed pages and unpacks them.
    http.acceptEncoding = "gzip, deflate";
    if (request.stream) {
        http.read = FormStream::Read;
        http.readData = request.stream;
        http.readSize = request.stream->total;
    } else if (request.post) {
        http.post = true;
        http.postBody = request.body;
    }
    // The log-out passes stoppable as false, so a stop that is already set does not end it at
    // once.
    http.stop = [&control, stoppable = request.stoppable] {
        return control.abort || (stoppable && control.stop);
    };
    Reply reply;
    http.onBody = [&reply](const char* data, size_t size) {
        // Cut here, so a flood costs no memory.
        reply.body.append(data,
                          std::min(size, kReplyBytes - std::min(kReplyBytes, reply.body.size())));
        return true;
    };
    const HttpResult result = m_client->Perform(http);
    reply.opened = result.opened;
    reply.code = static_cast<CURLcode>(result.code);
    reply.status = result.status;
    return reply;
}

std::string BbsWebSession::CookieLine() const {
    return "Cookie: utmpnum=" + std::to_string(m_login.utmpNum) +
           "; utmpuserid=" + Encode(m_userId) + "; utmpkey=" + std::to_string(m_login.utmpKey) +
           "; my_t_lines=; my_link_mode=; my_def_mode=";
}

// The header lines of the requests without a body after the login. An empty referer path leaves
// out that line.
std::vector<std::string> BbsWebSession::CommonHeaders(const std::string& refererPath) const {
    std::vector<std::string> lines{"Accept: */*"};
    if (!refererPath.empty()) lines.push_back("Referer: " + m_base + refererPath);
    lines.push_back("Accept-Language: zh-cn");
    lines.emplace_back(kUserAgent);
    lines.push_back("Connection: Keep-Alive");
    lines.push_back(CookieLine());
    return lines;
}

namespace {

// The common failures of a request: false after its status line (none when it was stopped).
bool ReplyOk(const auto& reply, const UploadControl& control, const UploadSink& sink, int openText,
             int sendText, int connectText = 0) {
    // Comes first, since a stop also makes the transfer fail, and that must not be shown as an
    // error.
    if (control.stop || control.abort) return false;
    // A request that could not be set up has no result code of its own, so the out-of-memory code
    // is shown.
    if (!reply.opened) return sink.Say(WithCode(openText, CURLE_OUT_OF_MEMORY)), false;
    if (reply.code != CURLE_OK) {
        // A connectText of 0 means that the caller does not tell connection failures apart; they
        // then get sendText.
        const bool connect = connectText && ConnectFailure(reply.code);
        return sink.Say(WithCode(connect ? connectText : sendText, reply.code)), false;
    }
    if (reply.status != 200)
        return sink.Say(WithCode(kStatusFailedText, static_cast<unsigned>(reply.status))), false;
    return true;
}

}  // namespace

// Logs in and keeps the cookie values in m_login, which changes just when the reply holds a full
// login. The user's name is kept first because the cookie line carries it too.
bool BbsWebSession::Login(const UploadJob& job, const UploadSink& sink, UploadControl& control) {
    m_userId = job.user;
    sink.Say(Text(kLoggingInText));
    // A copy, since the escaping works in place and the job is const.
    std::string password = job.password;
    EscapeFormValue(password);
    Request request;
    request.path = "/cgi-bin/bbslogin";
    request.post = true;
    request.body = "id=" + Encode(job.user) + "&pw=" + password + "&Submit.x=17&Submit.y=56";
    request.headers = {"Accept: */*",
                       "Accept-Language: zh-cn",
                       "Content-Type: application/x-www-form-urlencoded",
                       std::string(kUserAgent),
                       "Content-Length: " + std::to_string(request.body.size()),
                       "Connection: Keep-Alive",
                       "Cache-Control: no-cache"};
    const Reply reply = Perform(request, control);
    if (!ReplyOk(reply, control, sink, kOpenFailedText, kSendFailedText, kConnectFailedText))
        return false;
    const std::optional<BbsWebLogin> login = ParseLoginReply(reply.body);
    if (!login) {
        sink.Say(Text(kBadAccountText));
        return false;
    }
    m_login = *login;
    sink.Say(Text(kLoggedInText));
    // After a stop this is false although the login stands; m_login is kept, so Run can still log
    // out.
    return !control.stop;
}

// Works in two requests: the form with the file, then the page that the reply names, which holds
// the link. A failure in either writes its line and returns false.
bool BbsWebSession::Upload(const UploadJob& job, const UploadSink& sink, UploadControl& control) {
    // Lives as long as this call, so each return below also removes the file.
    LinksFile links(job.linksFile);
    sink.Say(Filled(kUploadingText, job.shownPath));
    std::FILE* file = std::fopen(job.localPath.c_str(), "rb");
    struct stat info {};
    // A directory can be opened for reading on Linux, so the kind is checked as well. The length
    // must be known before sending, which takes a regular file.
    if (!file || ::fstat(::fileno(file), &info) != 0 || !S_ISREG(info.st_mode)) {
        // Read before fclose, which may change errno. For something that opened but is refused,
        // the directory code is shown.
        const int error = file ? EISDIR : errno;
        if (file) std::fclose(file);
        sink.Say(Filled(kLocalFileFailedText, job.shownPath, std::to_string(error)));
        return false;
    }
    const std::string d(kDelimiter);
    FormStream form;
    form.head = d + "\r\nContent-Disposition: form-data; name=\"up\"; filename=\"" +
                FormFileName(job.formName) + "\"\r\nContent-Type: application/octet-stream\r\n\r\n";
    const auto field = [&](const char* name, const std::string& value) {
        return d + "\r\nContent-Disposition: form-data; name=\"" + name + "\"\r\n\r\n" + value +
               "\r\n";
    };
    // The first line end closes the file's bytes. Each field brings its own delimiter line, and
    // the last delimiter, with two dashes after it, ends the form.
    form.tail = "\r\n" + field("MAX_FILE_SIZE", "5000000") + field("board", job.board) +
                field("live", std::to_string(job.keepDays)) + field("exp", job.description) + d +
                "--\r\n";
    form.file = file;
    form.fileSize = info.st_size;
    // Worked out when head and tail are final: it becomes the Content-Length, and a later change
    // to either would make that wrong.
    form.total = static_cast<curl_off_t>(form.head.size() + form.tail.size()) + form.fileSize;
    form.sink = &sink;
    form.control = &control;

    Request request;
    request.path = "/cgi-bin/bbsdoupload";
    request.stream = &form;
    request.headers = {"Accept: */*",
                       "Referer: " + m_base + "/cgi-bin/bbsupload?board=" + Encode(job.board),
                       "Accept-Language: zh-cn",
                       "Content-Type: multipart/form-data; boundary=" + d.substr(2),
                       std::string(kUserAgent),
                       "Content-Length: " + std::to_string(form.total),
                       "Connection: Keep-Alive",
                       "Cache-Control: no-cache",
                       CookieLine()};
    const Reply reply = Perform(request, control);
    // Closed after Perform, as Read takes from it during the transfer.
    std::fclose(file);
    // The text for a failed transfer, by how far the form got: nothing taken, broken off on the
    // way, or all handed over and the reply lost. After a good transfer it is not used.
    const int sendText = !form.Started()    ? kUploadRequestFailedText
                         : !form.Complete() ? kUploadDataFailedText
                                            : kUploadEndFailedText;
    if (!ReplyOk(reply, control, sink, kOpenFailedText, sendText)) return false;
    const UploadStep result = ParseUploadReply(reply.body);
    if (!result.ok) return sink.Say(result.text), false;

    sink.Say(Text(kFetchingLinkText));
    Request page;
    page.path = result.text;
    page.headers = CommonHeaders();
    const Reply pageReply = Perform(page, control);
    if (!ReplyOk(pageReply, control, sink, kOpenFailedText, kPageRequestFailedText)) return false;
    const UploadStep address = ParseResultPage(pageReply.body);
    if (!address.ok) return sink.Say(address.text), false;
    sink.Say(Filled(kUploadedText, job.shownPath));
    sink.Say(Text(kLinkIsText));
    sink.Say(address.text);
    links.Add(address.text);
    if (sink.link) sink.link(address.text);
    // The link has been reported by now; false after a stop makes Run log out even in continuous
    // mode.
    return !control.stop;
}

// Sends one request for each name, in order. A request that fails ends the run and leaves the
// later names alone, while an error the server reports for one file is written and the next file
// follows.
bool BbsWebSession::Delete(const UploadJob& job, const UploadSink& sink, UploadControl& control) {
    for (const std::string& name : job.remoteFiles) {
        if (control.stop) return false;
        sink.Say(Filled(kDeletingText, name));
        Request request;
        request.path = "/cgi-bin/bbsudel?file=" + Encode(name);
        request.headers = CommonHeaders();
        const Reply reply = Perform(request, control);
        if (!ReplyOk(reply, control, sink, kOpenFailedText, kDeleteRequestFailedText)) return false;
        if (const std::string line = DeleteResultLine(reply.body, name); !line.empty())
            sink.Say(line);
    }
    return true;
}

void BbsWebSession::Logout(const UploadSink& sink, UploadControl& control) {
    sink.Say(Text(kLoggingOutText));
    Request request;
    request.path = "/cgi-bin/bbslogout";
    request.headers = CommonHeaders("/cgi-bin/bbsfoot");
    request.stoppable = false;  // asked to stop, the run still logs out; only the abort cuts it
    const Reply reply = Perform(request, control);
    // Cleared whatever came of the request, so the next run logs in anew.
    m_login = {};
    // ReplyOk is not used here: it says nothing once a stop is set, and the log-out reports its
    // result even then.
    if (!reply.opened)
        sink.Say(WithCode(kLogoutOpenFailedText, CURLE_OUT_OF_MEMORY));
    else if (reply.code != CURLE_OK)
        sink.Say(WithCode(kLogoutSendFailedText, reply.code));
    else if (reply.status == 200)
        sink.Say(Text(kLoggedOutText));
    else
        sink.Say(WithCode(kStatusFailedText, static_cast<unsigned>(reply.status)));
}

// One whole run on the worker's thread. Each way out calls finish once, as its last step.
void BbsWebSession::Run(const UploadJob& job, const UploadSink& sink, UploadControl& control) {
    const RunTexts texts(job.texts);
    const auto finish = [&] {
        if (sink.finished) sink.finished();
    };
    // A run started with the stop set does no work of its own: it logs out a session that a
    // continuous upload left open.
    if (control.stop) {
        if (m_client && LoggedIn()) Logout(sink, control);
        Close();
        return finish();
    }
    if (!m_client) m_client = std::make_unique<CHttpClient>();
    if (!m_client->Open()) return sink.Say(Text(kCannotOpenSiteText)), finish();
    sink.Say(Text(kConnectingText));
    CURLU* url = Curl().url();
    const std::string login = job.webBase + "/cgi-bin/bbslogin";
    // Null until the scheme is read, so that freeing it is harmless when an earlier step failed.
    char* scheme = nullptr;
    // With no flags, libcurl refuses an address without a scheme. The order matters: scheme is
    // compared after url_get has filled it.
    const bool valid = url && Curl().url_set(url, CURLUPART_URL, login.c_str(), 0) == CURLUE_OK &&
                       Curl().url_get(url, CURLUPART_SCHEME, &scheme, 0) == CURLUE_OK &&
                       (std::string_view(scheme) == "http" || std::string_view(scheme) == "https");
    Curl().free(scheme);
    Curl().url_cleanup(url);
    if (!valid) {
        sink.Say(Text(kBadSiteAddressText));
        Close();
        return finish();
    }
    if (m_base != job.webBase) m_login = {};  // a login holds for the server it was made on
    m_base = job.webBase;
    if (!job.deleteMode && sink.uploading) sink.uploading();
    bool ok = LoggedIn() || Login(job, sink, control);
    if (ok)
        ok = !control.stop &&
             (job.deleteMode ? Delete(job, sink, control) : Upload(job, sink, control));
    // The session stays open after a successful continuous upload and in no other case: a failure,
    // a stop or a deletion logs out, if logged in, and closes.
    if (!(ok && job.continuous && !job.deleteMode)) {
        if (LoggedIn()) Logout(sink, control);
        Close();
    }
    finish();
}

// ---- the worker ----

CUploadWorker::~CUploadWorker() { Finish(0); }

bool CUploadWorker::Running() const {
    if (!m_state) return false;
    std::lock_guard lock(m_state->mutex);
    return m_state->running;
}

// Start calls this on its caller's thread, so that the run finds its texts in the job and need not
// read the string table from the worker.
std::map<int, std::string> LoadUploadTexts() {
    std::map<int, std::string> texts;
    for (int id = kFirstText; id <= kLastText; ++id) texts[id] = LoadLangString(id);
    return texts;
}

// Begins a run, or returns false while one is going on. The state is new each time, so the flags
// of an earlier run do not carry over.
bool CUploadWorker::Start(UploadJob job, UploadSink sink, bool stopFirst) {
    if (Running()) return false;
    if (job.texts.empty()) job.texts = LoadUploadTexts();
    // The last run has ended, but its thread may still be joinable, and assigning a new thread
    // over a joinable one ends the program.
    Join();
    m_state = std::make_shared<State>();
    // Set before the thread exists, so Running is true as soon as Start returns.
    m_state->running = true;
    m_state->control.stop = stopFirst;
    // The thread shares ownership of the state but has a plain pointer to the session, so the
    // worker must outlive it; the destructor joins it for that reason.
    m_thread = std::thread(
        [state = m_state, session = m_session.get(), job = std::move(job), sink = std::move(sink)] {
            session->Run(job, sink, state->control);
            {
                // Changed under the mutex, so that a Wait between its check and its sleep cannot
                // miss the end.
                std::lock_guard lock(state->mutex);
                state->running = false;
            }
            state->ended.notify_all();
        });
    return true;
}

void CUploadWorker::RequestStop() {
    if (m_state) m_state->control.stop = true;
}

// True when no run is going on, or when it ends in time; false when the time runs out first.
bool CUploadWorker::Wait(int timeoutMs) {
    if (!m_state) return true;
    std::unique_lock lock(m_state->mutex);
    return m_state->ended.wait_for(lock, std::chrono::milliseconds(timeoutMs),
                                   [&] { return !m_state->running; });
}

// Asks the run to stop, gives it graceMs to log out, then sets abort, which cuts the log-out too.
// The destructor passes 0, so a run still going is cut at once. The join at the end has no time
// limit.
void CUploadWorker::Finish(int graceMs) {
    if (!m_thread.joinable()) return;
    RequestStop();
    if (!Wait(graceMs)) m_state->control.abort = true;  // every transfer ends at its next check
    Join();
}

void CUploadWorker::Join() {
    if (m_thread.joinable()) m_thread.join();
}

// Running is asked first: the session belongs to the worker's thread during a run and is read here
// after its end.
bool CUploadWorker::LoggedIn() const { return !Running() && m_session->LoggedIn(); }
