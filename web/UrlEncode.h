// Percent-encoding of a search text for a web query (the address box puts it after "q=").
#pragma once

#include <string>
#include <string_view>

class CURLEncode {
public:
    virtual ~CURLEncode() = default;

    // Every unsafe, blank, control, non-ASCII (so double-byte GBK is always encoded) and
    // "{|}~"/DEL byte becomes "%XX"; every other byte is copied.
    std::string Encode(std::string_view text) const;
    // "%" and the byte's two upper-case hexadecimal digits.
    std::string EncodeByte(unsigned char byte) const;
    // The number's digits in the radix (at most 16), at least two of them.
    std::string ToRadix(unsigned number, unsigned radix) const;

    // The characters a query must never carry as they stand.
    static constexpr std::string_view kUnsafe = "\"<>%\\^[]`+$,@:;/!#?=&";
};
