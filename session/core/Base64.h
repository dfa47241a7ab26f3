// Base64, RFC 4648 with "=" padding.
#pragma once

#include <cstddef>
#include <string>
#include <string_view>

// Empty input gives an empty string, and bytes is not read then.
std::string Base64Encode(const void* bytes, std::size_t count);
inline std::string Base64Encode(std::string_view bytes) {
    return Base64Encode(bytes.data(), bytes.size());
}
