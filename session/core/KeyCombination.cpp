#include "session/core/KeyCombination.h"

#include "session/core/HostAddress.h"

#include <cstddef>
#include <string>

#include "session/core/AsciiText.h"

using namespace text_detail;

namespace {

std::function<int(std::string_view)>& KeyNameLookup() {
    static std::function<int(std::string_view)> lookup;
    return lookup;
}

}  // namespace

void SetKeyNameLookup(std::function<int(std::string_view name)> lookup) {
    KeyNameLookup() = std::move(lookup);
}

bool ParseKeySpec(std::string_view text, int& key, bool& ctrl, bool& alt, bool& shift,
                  char delimiter) {
    key = 0;
    ctrl = alt = shift = false;
    std::size_t pos = 0;
    for (int fields = 0; fields < 4 && pos <= text.size(); ++fields) {
        std::string field;
        pos = NextDelimitedField(text, field, delimiter, pos);
        bool valid = true;
        if (EqualNoCase(field, "alt"))
            alt = true;
        else if (EqualNoCase(field, "ctrl"))
            ctrl = true;
        else if (EqualNoCase(field, "shift"))
            shift = true;
        else if (field.size() == 1) {
            valid = IsAsciiLetter(field[0]) || IsDigit(field[0]);
            key = AsciiUpper(field[0]);
        } else if (!field.empty() && KeyNameLookup())
            valid = (key = KeyNameLookup()(field)) != 0;
        else
            valid = false;
        if (!valid) {
            key = 0;
            return false;
        }
    }
    return true;
}
