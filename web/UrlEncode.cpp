/*
 * Percent-encodes text byte by byte: MustEncode picks the bytes and EncodeByte writes them through
 * ToRadix. "%" is encoded as well, so encoding a text twice changes it again.
 */
#include "web/UrlEncode.h"

namespace {

bool MustEncode(unsigned char byte) {
    // Taken as a signed byte, everything from 0x80 up is "32 or less" as well.
    return byte <= 32 || byte >= 0x80 || byte > 122 ||
           CURLEncode::kUnsafe.find(char(byte)) != std::string_view::npos;
}

}  // namespace

std::string CURLEncode::ToRadix(unsigned number, unsigned radix) const {
    static constexpr char kDigits[] = "0123456789ABCDEF";
    // Radix 0 would divide by zero, 1 would never end, and above 16 the digits run out.
    if (radix < 2 || radix > 16) radix = 16;
    std::string digits;
    do {
        digits.insert(digits.begin(), kDigits[number % radix]);
        number /= radix;
    } while (number != 0);
    // 10 in radix 16 gives "A", padded to "0A".
    if (digits.size() < 2) digits.insert(digits.begin(), '0');
    return digits;
}

std::string CURLEncode::EncodeByte(unsigned char byte) const { return "%" + ToRadix(byte, 16); }

std::string CURLEncode::Encode(std::string_view text) const {
    std::string out;
    out.reserve(text.size());
    for (char c : text) {
        const auto byte = static_cast<unsigned char>(c);
        if (MustEncode(byte))
            out += EncodeByte(byte);
        else
            out.push_back(c);
    }
    return out;
}
