// The SSH side of a session: plink started on pipes, its output joining the session's receive
// queue like telnet data, and its log-in prompts answered from the site or from the account
// question the session puts to its window.
#pragma once

#include "session/ssh/Plink.h"

#include <string>
#include <string_view>

class CVexalSession;

class CSshLogin {
public:
    explicit CSshLogin(CVexalSession& session) : m_session(session) {}
    CSshLogin(const CSshLogin&) = delete;
    CSshLogin& operator=(const CSshLogin&) = delete;

    // Starts plink for the session's site, with the site's account or the one the user gives
    // first. False when it cannot start now (the question is open: true).
    bool Start();
    // Ends plink and withdraws an open account question.
    void Stop();
    bool Running() const { return m_plink.IsRunning(); }
    void Write(const char* data, int length) { m_plink.Write(data, length); }
    // WM_PLINK_DATA: 0 output waits, 1 plink's output ended.
    void OnPlinkData(WPARAM which);
    // The answer of the account question: the start, or the plink prompt that waits for it,
    // goes on; plink's output that waited with it is taken next.
    void Answered(int answer, const std::string& user, const std::string& password, int askState);
    // The receive queue has room again: plink's output that waited is taken now.
    void OnReceiveRoom();

    const CPlinkLogin& Login() const { return m_login; }
    // plink's output waits because the receive queue is full.
    bool Held() const { return m_held; }

private:
    // plink starts with the account the user gave before it; else (cancelled, abandoned, no
    // user name) the window shows the session as ended.
    bool StartWithAccount(int answer);
    bool Launch();
    void DoLoginAction(CPlinkLogin::Action action);
    // plink's session opens when the host itself speaks: typed secrets are watched from then on.
    void NoteSshSessionOpen(std::string_view chunk);
    // Host keys accepted in this session go to the host-key file at once; when they cannot,
    // the user is told so, once a session.
    void KeepHostKeys();
    // Keeps plink's fatal error in this output as the session's close reason; true when the
    // output ends that error's line.
    bool NoteCloseReason(std::string_view output);
    int Ask(std::string& user, std::string& password, int& askState);

    CVexalSession& m_session;
    CPlinkProcess m_plink;
    CPlinkLogin m_login;
    CPlinkFatalLine m_fatal;
    bool m_closing = false;          // plink said it ends; the rest of its line is awaited
    bool m_hostKeyLossTold = false;  // the user was told an accepted host key is not kept
    bool m_running = false;
    bool m_held = false;  // plink's output waits: the receive queue is full
};
