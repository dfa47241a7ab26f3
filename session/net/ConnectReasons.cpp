/*
 * Turns failure numbers from the socket layer, SOCKS proxies and HTTP proxies into string-table
 * ids and loads the text for each. The functions keep no state and can be called in any order.
 * They differ on unknown numbers: socket errors and HTTP statuses give an empty string, while an
 * unknown SOCKS reply is reported as a garbled answer.
 */
#include "session/net/ConnectReasons.h"

#include "platform/AsyncSocket.h"
#include "session/core/TextHelpers.h"

#include <iterator>

namespace {

// The string-table ids of the texts (GBK, the session's own encoding), so a language pack
// translates them.
constexpr int kRefused = 61280;
constexpr int kTimedOut = 61281;
constexpr int kUnreachable = 61282;
constexpr int kNetworkDown = 61283;
constexpr int kReset = 61284;
constexpr int kAccessDenied = 61285;
constexpr int kNoBuffers = 61286;
constexpr int kAddressInUse = 61287;
constexpr int kInvalid = 61288;
constexpr int kNotConnected = 61289;
constexpr int kHostNotFound = 61290;

// From here on the texts are for answers a proxy gave, not for errors of the local socket.
constexpr int kProxyWantsAccount = 61291;
constexpr int kProxyRefusesAccount = 61292;
constexpr int kProxyWrongAccount = 61293;
constexpr int kProxyFailure = 61294;
constexpr int kProxyRuleset = 61295;
constexpr int kSiteNetUnreachable = 61296;
constexpr int kSiteHostUnreachable = 61297;
constexpr int kSiteRefused = 61298;
constexpr int kSiteTimedOut = 61299;
constexpr int kProxyNoConnect = 61300;
constexpr int kProxyNoAddressType = 61301;
constexpr int kSocks4Rejected = 61302;
constexpr int kSocks4NoIdent = 61303;
constexpr int kSocks4IdentMismatch = 61304;
constexpr int kProxyGarbled = 61305;
constexpr int kProxyBadRequest = 61306;
constexpr int kProxyForbidden = 61307;
constexpr int kProxySiteFailed = 61308;
constexpr int kProxyNotHttp = 61309;

std::string Words(int id) { return LoadLangString(id); }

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
    // Empty means no explanation, so the caller's short report has to stand alone.
    default: return {};
    }
}

std::string SocksMethodReason(bool accountGiven) {
    // The same refusal reads differently: without an account the user is told that one is wanted,
    // with one that the proxy will not take it.
    return Words(accountGiven ? kProxyRefusesAccount : kProxyWantsAccount);
}

std::string SocksAuthReason() { return Words(kProxyWrongAccount); }

std::string SocksReplyReason(int version, int reply) {
    if (version == 4) {
        switch (reply) {
        // Code 90 means granted in SOCKS4 and is handled before this call, so only the refusals
        // are listed.
        case 91: return Words(kSocks4Rejected);
        case 92: return Words(kSocks4NoIdent);
        case 93: return Words(kSocks4IdentMismatch);
        default: return Words(kProxyGarbled);
        }
    }
    // By reply code; 0 is success and never comes here.
    static constexpr int kReplies[] = {
        kProxyGarbled, kProxyFailure, kProxyRuleset,   kSiteNetUnreachable, kSiteHostUnreachable,
        kSiteRefused,  kSiteTimedOut, kProxyNoConnect, kProxyNoAddressType};
    // The table's order is the reply code itself: 5 picks kSiteRefused. Zero, negative codes and
    // codes from 9 up stay out of the table.
    return reply > 0 && reply < static_cast<int>(std::size(kReplies)) ? Words(kReplies[reply])
                                                                      : Words(kProxyGarbled);
}

std::string SocksGarbledReason() { return Words(kProxyGarbled); }

std::string HttpStatusReason(int status, bool accountGiven) {
    if (status < 0) return Words(kProxyNotHttp);
    // 407 is the proxy's own demand for an account, and 401 is read the same way. With an account
    // already sent, either means it was wrong.
    if (status == 401 || status == 407)
        return Words(accountGiven ? kProxyWrongAccount : kProxyWantsAccount);
    if (status == 400) return Words(kProxyBadRequest);
    if (status == 403) return Words(kProxyForbidden);
    if (status >= 500 && status <= 504) return Words(kProxySiteFailed);
    // Other statuses, 404 for one, have no text of their own.
    return {};
}
