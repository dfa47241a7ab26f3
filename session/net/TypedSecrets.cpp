#include "session/net/TypedSecrets.h"

namespace {

bool IsLineEnd(char c) { return c == '\r' || c == '\n'; }

}  // namespace

void CTypedSecrets::Hide(std::string& sent) {
    for (char& c : sent) {
        switch (m_phase) {
        case Phase::Over: return;
        case Phase::HideAll:
            if (!IsLineEnd(c)) c = '*';
            break;
        case Phase::BeforeId:
            if (!IsLineEnd(c)) m_phase = Phase::InId;
            break;
        case Phase::InId:
            if (IsLineEnd(c)) {
                m_phase = Phase::Secret;
                m_hidSome = false;
            }
            break;
        case Phase::Secret:
            // The id line's end may be two bytes (CR LF, CR NUL): the secret starts after it.
            if (!m_hidSome && (IsLineEnd(c) || c == '\0')) break;
            if (IsLineEnd(c)) {
                m_phase = Phase::Over;
                return;
            }
            c = '*';
            m_hidSome = true;
            break;
        }
    }
}
