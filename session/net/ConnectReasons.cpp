#include "session/net/ConnectReasons.h"

#include "platform/AsyncSocket.h"
#include "session/core/Charset.h"

#include <iterator>

namespace {

// Texts are written here in UTF-8 and handed on as GBK, the session's own encoding.
constexpr const char* kRefused = "对方拒绝连接：这个端口上没有服务在运行";
constexpr const char* kTimedOut = "连接超时：对方没有回应";
constexpr const char* kUnreachable = "网络不通：到不了对方的地址";
constexpr const char* kNetworkDown = "网络出错，连接没有建立";
constexpr const char* kReset = "连接被对方断开";
constexpr const char* kAccessDenied = "系统不允许这个连接";
constexpr const char* kNoBuffers = "系统资源不足";
constexpr const char* kAddressInUse = "本机地址已被占用";
constexpr const char* kInvalid = "地址无效";
constexpr const char* kNotConnected = "连接还没有建立";
constexpr const char* kHostNotFound = "找不到这个主机名";

constexpr const char* kProxyWantsAccount = "代理服务器要求用户名和密码";
constexpr const char* kProxyRefusesAccount = "代理服务器不接受用户名和密码登录";
constexpr const char* kProxyWrongAccount = "代理服务器不接受这个用户名或密码";
constexpr const char* kProxyFailure = "代理服务器内部出错";
constexpr const char* kProxyRuleset = "代理服务器的规则不允许这个连接";
constexpr const char* kSiteNetUnreachable = "代理服务器到站点的网络不通";
constexpr const char* kSiteHostUnreachable = "代理服务器到不了站点的主机";
constexpr const char* kSiteRefused = "站点拒绝连接：站点的这个端口上没有服务在运行";
constexpr const char* kSiteTimedOut = "代理服务器连接站点超时";
constexpr const char* kProxyNoConnect = "代理服务器不支持连接命令";
constexpr const char* kProxyNoAddressType = "代理服务器不支持这种站点地址";
constexpr const char* kSocks4Rejected = "代理服务器拒绝了连接，或连不上站点";
constexpr const char* kSocks4NoIdent = "代理服务器联系不上本机的 identd";
constexpr const char* kSocks4IdentMismatch = "identd 报告的用户名与所给的不符";
constexpr const char* kProxyGarbled = "代理服务器的答复无法识别";
constexpr const char* kProxyBadRequest = "代理服务器不理解这个请求";
constexpr const char* kProxyForbidden = "代理服务器不允许连接这个站点";
constexpr const char* kProxySiteFailed = "代理服务器连不上站点";
constexpr const char* kProxyNotHttp = "代理服务器的答复不是 HTTP 答复";

std::string Words(const char* utf8) { return Utf8ToGbk(utf8); }

}  // namespace

std::string SocketErrorReason(int code) {
    switch (code) {
    case sockerr::kConnectionRefused: return Words(kRefused);
    case sockerr::kTimedOut: return Words(kTimedOut);
    case sockerr::kNetworkUnreachable: return Words(kUnreachable);
    case sockerr::kNetworkDown: return Words(kNetworkDown);
    case sockerr::kConnectionReset: return Words(kReset);
    case sockerr::kAccessDenied: return Words(kAccessDenied);
    case sockerr::kNoBuffers: return Words(kNoBuffers);
    case sockerr::kAddressInUse: return Words(kAddressInUse);
    case sockerr::kInvalidArgument: return Words(kInvalid);
    case sockerr::kNotConnected: return Words(kNotConnected);
    case sockerr::kHostNotFound: return Words(kHostNotFound);
    default: return {};
    }
}

std::string SocksMethodReason(bool accountGiven) {
    return Words(accountGiven ? kProxyRefusesAccount : kProxyWantsAccount);
}

std::string SocksAuthReason() { return Words(kProxyWrongAccount); }

std::string SocksReplyReason(int version, int reply) {
    if (version == 4) {
        switch (reply) {
        case 91: return Words(kSocks4Rejected);
        case 92: return Words(kSocks4NoIdent);
        case 93: return Words(kSocks4IdentMismatch);
        default: return Words(kProxyGarbled);
        }
    }
    // By reply code; 0 is success and never comes here.
    static constexpr const char* kReplies[] = {kProxyGarbled,       kProxyFailure,        kProxyRuleset,
                                               kSiteNetUnreachable, kSiteHostUnreachable, kSiteRefused,
                                               kSiteTimedOut,       kProxyNoConnect,      kProxyNoAddressType};
    return reply > 0 && reply < static_cast<int>(std::size(kReplies)) ? Words(kReplies[reply])
                                                                      : Words(kProxyGarbled);
}

std::string SocksGarbledReason() { return Words(kProxyGarbled); }

std::string HttpStatusReason(int status, bool accountGiven) {
    if (status < 0) return Words(kProxyNotHttp);
    if (status == 401 || status == 407) return Words(accountGiven ? kProxyWrongAccount : kProxyWantsAccount);
    if (status == 400) return Words(kProxyBadRequest);
    if (status == 403) return Words(kProxyForbidden);
    if (status >= 500 && status <= 504) return Words(kProxySiteFailed);
    return {};
}
