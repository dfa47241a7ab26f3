// A picture's URL taken apart into what is fetched (scheme, server, port, object), with the
// URLs no request can carry refused, put together again, and the URL a redirect's Location
// leads to from the server that sent it.
#include "web/PictureJobs.h"

#include "web/PicJobsInternal.h"

#include <algorithm>
#include <cctype>
#include <cstdlib>

using picjobs::Lower;

bool ParsePicUrl(const std::string& url, PicUrlParts& parts) {
    const std::size_t scheme = url.find("://");
    if (scheme == std::string::npos) return false;
    const std::string name = Lower(url.substr(0, scheme));
    if (name != "http" && name != "https") return false;
    parts.scheme = name;
    // Bytes a request line cannot carry would change the request: such a URL is refused.
    if (std::any_of(url.begin(), url.end(),
                    [](char c) { return static_cast<unsigned char>(c) <= 0x20 || c == 0x7f; }))
        return false;
    const std::size_t hostStart = scheme + 3;
    std::size_t pathStart = url.find_first_of("/?#", hostStart);
    if (pathStart == std::string::npos) pathStart = url.size();
    std::string authority = url.substr(hostStart, pathStart - hostStart);
    if (const std::size_t at = authority.rfind('@'); at != std::string::npos)
        authority = authority.substr(at + 1);
    parts.port = name == "https" ? 443 : 80;
    if (const std::size_t colon = authority.rfind(':'); colon != std::string::npos) {
        const std::string port = authority.substr(colon + 1);
        if (port.empty() || port.size() > 5 || !std::all_of(port.begin(), port.end(), ::isdigit))
            return false;
        parts.port = std::atoi(port.c_str());
        if (parts.port <= 0 || parts.port > 65535) return false;
        authority.resize(colon);
    }
    if (authority.empty()) return false;
    parts.server = authority;
    std::string object = url.substr(pathStart);
    if (const std::size_t hash = object.find('#'); hash != std::string::npos) object.resize(hash);
    if (object.empty() || object[0] != '/') object = "/" + object;
    parts.object = object;
    return true;
}

std::string PicUrlParts::Url() const {
    return scheme + "://" + server + ":" + std::to_string(port) + object;
}

std::string PicRedirectTarget(const std::string& location, const PicUrlParts& from) {
    if (location.find("://") != std::string::npos) return location;
    std::string target = from.scheme + "://" + from.server + ":" + std::to_string(from.port);
    if (!location.empty() && location[0] != '/') target += "/";
    return target + location;
}
