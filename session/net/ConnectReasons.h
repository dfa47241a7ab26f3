// Why a connection failed, in words: the line the session screen shows under the short report
// ("不能连接服务器！", "Socks 代理服务器错误" ...) and the status pane beside the error number.
// GBK, like every text of the session; empty when nothing more is known.
#pragma once

#include <string>

// A socket error (the platform layer's numbering, sockerr::).
std::string SocketErrorReason(int code);
// A SOCKS proxy took none of the log-in methods offered; accountGiven: a user name was offered.
std::string SocksMethodReason(bool accountGiven);
// A SOCKS5 proxy refused the user name and password.
std::string SocksAuthReason();
// A SOCKS proxy refused the connect to the site: its reply code (version 4 or 5).
std::string SocksReplyReason(int version, int reply);
// A SOCKS answer that is none.
std::string SocksGarbledReason();
// An HTTP proxy answered the CONNECT with this status (-1: not an HTTP answer at all).
std::string HttpStatusReason(int status, bool accountGiven);
