// A session view's screen as text (UTF-8), its page state and cursor first: for the failure
// messages of tests that drive a session.
#pragma once

#include "session/core/Charset.h"
#include "session/view/VexalView.h"

#include <string>

inline std::string ScreenDump(const CVexalView& view) {
    const CVexalSession& session = view.Session();
    std::string out = "state " + std::to_string(view.PageState()) + "/" +
                      std::to_string(session.m_status.m_subState) + ", cursor " +
                      std::to_string(session.m_emu.CursorRow()) + "," +
                      std::to_string(session.m_emu.CursorCol()) + "\n";
    for (int row = 0; row < session.m_termHeight; ++row)
        out += std::to_string(row) + ": " + GbkToUtf8(session.m_emu.GetRowText(row)) + "\n";
    return out;
}
