// The names of cached pictures: the cache folder, the name a reply's headers or its URL give,
// the extension of a Content-Type, the cleaned stem and picture extension of a cache name, and
// the move of a finished download under it, numbered when the name is taken.
#include "web/PictureJobs.h"

#include "session/core/ProgramPaths.h"
#include "web/PicJobsInternal.h"

#include <fcntl.h>

#include <algorithm>
#include <cerrno>
#include <cstdio>
#include <cstring>
#include <random>
#include <utility>

using picjobs::ContainsNoCase;
using picjobs::HeaderValue;
using picjobs::Lower;

namespace {

// Entries must be lower case and keep their dot, since IsPictureExtension compares them whole with
// the lowered input.
constexpr const char* kPictureExtensions[] = {".jpg", ".jpeg", ".jpe", ".bmp",
                                              ".gif", ".png",  ".jfif"};

}  // namespace

// The closing slash is part of the result: Path and Numbered append the file name directly.
std::string PicCacheFolder() { return g_programDir + "PicCache/"; }

bool IsPictureExtension(const std::string& extensionWithDot) {
    const std::string lower = Lower(extensionWithDot);
    return std::any_of(std::begin(kPictureExtensions), std::end(kPictureExtensions),
                       [&](const char* e) { return lower == e; });
}

// True with a name when Content-Disposition gives one with a picture extension; true with an empty
// name when only the type says image, and MakePicCacheName then falls back to the object path. On
// false, name is left as it was.
bool PicNameFromHeaders(const std::string& headers, std::string& name) {
    std::string value;
    std::size_t fileName = std::string::npos;
    if (HeaderValue(headers, "Content-Disposition", value) &&
        (fileName = Lower(value).find("filename=")) != std::string::npos) {
        // The position comes from the lowered copy but the cut is made in the original, so the
        // file name keeps its case.
        value.erase(0, fileName + std::strlen("filename="));
        // A quoted file name (filename="a.jpg") is the usual form: the quotes are no part of it.
        if (value.size() >= 2 && value.front() == '"')
            value =
                value.substr(1, value.find('"', 1) == std::string::npos ? std::string::npos
                                                                        : value.find('"', 1) - 1);
        const std::size_t dot = value.rfind('.');
        if (dot != std::string::npos && IsPictureExtension(value.substr(dot))) {
            // Only the extension is lowered: "Photo.JPG" becomes "Photo.jpg".
            name = value.substr(0, dot) + Lower(value.substr(dot));
            return true;
        }
    }
    if (HeaderValue(headers, "Content-Type", value) && ContainsNoCase(value, "image")) {
        name.clear();
        return true;
    }
    return false;
}

std::string PicExtensionOfContentType(const std::string& headers) {
    std::string value;
    if (!HeaderValue(headers, "Content-Type", value)) return {};
    value = Lower(value);
    static const std::pair<const char*, const char*> kTypes[] = {
        {"image/png", ".png"},     {"image/gif", ".gif"},   {"image/jpeg", ".jpg"},
        {"image/jpg", ".jpg"},     {"image/pjpeg", ".jpg"}, {"image/bmp", ".bmp"},
        {"image/x-ms-bmp", ".bmp"}};
    // Compared as a prefix, so parameters after the type, as in "image/png; q=1", do not matter.
    // An unlisted type gives an empty extension.
    for (const auto& [type, extension] : kTypes)
        if (value.rfind(type, 0) == 0) return extension;
    return {};
}

bool PicNameFromUrl(const std::string& url, std::string& name) {
    const std::size_t dot = url.rfind('.');
    const std::size_t slash = url.rfind('/');
    if (dot == std::string::npos || slash == std::string::npos) return false;
    std::string extension = url.substr(dot + 1);
    while (!extension.empty() && (extension.back() == ' ' || extension.back() == '\t'))
        extension.pop_back();
    extension = Lower(extension);
    static const char* kUrlExtensions[] = {"jpg", "jpeg", "bmp", "gif", "png", "jfif"};
    if (std::none_of(std::begin(kUrlExtensions), std::end(kUrlExtensions),
                     [&](const char* e) { return extension == e; }))
        return false;
    name = url.substr(slash + 1);
    return true;
}

namespace {

// Double-byte pairs stay; a lone lead byte and the byte after it, and the nine characters file
// names cannot hold, become "-".
std::string CleanStem(const std::string& stem) {
    std::string out = stem;
    // True while a byte of 0x80 or above waits for its second half.
    bool open = false;
    for (std::size_t i = 0; i < out.size(); ++i) {
        const unsigned char c = static_cast<unsigned char>(out[i]);
        if (c & 0x80) {
            open = !open;
            continue;
        }
        // The waiting byte was followed by one below 0x80, so both are replaced: D6 41 (hex)
        // becomes "--", while D6 D0 stays. open implies an earlier byte, so i - 1 is in range.
        if (open) {
            out[i - 1] = '-';
            out[i] = '-';
            open = false;
            continue;
        }
        // strchr also finds the terminator of its list, so a zero byte matches here too.
        if (std::strchr("\"*/:<>?\\|", c) || c < 0x20) out[i] = '-';
    }
    // The stem ended on a byte still waiting for its partner; open also means out is not empty.
    if (open) out.back() = '-';
    // Without an extension, "." and ".." would name folders instead of a file.
    if (out.empty() || out == "." || out == "..") out = "pic" + out;
    return out;
}

}  // namespace

PicCacheName MakePicCacheName(const std::string& name, const std::string& objectPath,
                              const std::string& typeExtension) {
    std::string file = name;
    if (file.empty()) {
        const std::size_t slash = objectPath.rfind('/');
        file = slash == std::string::npos ? objectPath : objectPath.substr(slash + 1);
    }
    const std::size_t dot = file.rfind('.');
    PicCacheName result;
    result.stem = dot == std::string::npos ? file : file.substr(0, dot);
    result.extension = dot == std::string::npos ? std::string() : file.substr(dot);
    // Only a picture extension reaches the disk: the name and the desktop's opener go by it.
    if (!IsPictureExtension(result.extension)) {
        // An extension that is no picture's stays in the stem and the type's is added: "view.php"
        // with ".jpg" becomes "view.php.jpg".
        if (dot != std::string::npos) result.stem = file;
        result.extension = typeExtension;
    }
    // Cleaned last, so that a stem replaced just above is covered as well.
    result.stem = CleanStem(result.stem);
    return result;
}

std::string PicCacheName::Path() const { return PicCacheFolder() + stem + extension; }

// Puts the number between stem and extension: "a.jpg" with 7 becomes "a(7).jpg".
std::string PicCacheName::Numbered(int n) const {
    char numbered[512];
    std::snprintf(numbered, sizeof numbered, "%s(%d)%s", stem.c_str(), n, extension.c_str());
    return PicCacheFolder() + numbered;
}

// Returns the path the file ended up under, or an empty string, in which case the download is
// still at temp.
std::string MovePicIntoCache(const std::string& temp, const PicCacheName& name) {
    // One generator per thread, seeded at its first use, so concurrent downloads need no lock
    // here.
    thread_local std::mt19937 random{std::random_device{}()};
    std::string path = name.Path();
    for (int attempt = 0; attempt < 1000; ++attempt) {
        // RENAME_NOREPLACE makes the test for a taken name and the move one step. A separate check
        // would let two downloads finishing together pick the same name, and the later one would
        // overwrite the other.
        if (::renameat2(AT_FDCWD, temp.c_str(), AT_FDCWD, path.c_str(), RENAME_NOREPLACE) == 0)
            return path;
        // Another number helps only against a taken name; other errors, such as a missing folder,
        // would come back on each try.
        if (errno != EEXIST) return {};
        // Numbers run from 0 to 32767. The plain name is tried first, which leaves up to 999
        // numbered tries.
        path = name.Numbered(static_cast<int>(random() % 32768));
    }
    return {};
}
