// What the user types while logging in, as the packet log and the capture file keep it. On a
// slow host the password line may leave before the host has even shown its prompt, so waiting
// for the prompt is not enough: the line typed after the id line is hidden until the host has
// shown a page past its log-in screens, and an SSH session hides everything typed before
// plink's session is open (the host-key answer and plink's own prompts).
#pragma once

#include <string>

class CTypedSecrets {
public:
    // From now on every byte but a line end is hidden (an SSH session that is not open yet).
    void HideAll() { m_phase = Phase::HideAll; }
    // The log-in starts: the first line with text is the id, the line after it is hidden.
    void StartLogin() { m_phase = Phase::BeforeId; }
    // The host has shown a page past its log-in screens: nothing more is hidden.
    void LoginOver() { m_phase = Phase::Over; }
    bool Watching() const { return m_phase != Phase::Over; }
    bool HidingAll() const { return m_phase == Phase::HideAll; }
    // Bytes sent, in place: the hidden ones become '*', line ends stay.
    void Hide(std::string& sent);

private:
    enum class Phase { Over, HideAll, BeforeId, InId, Secret };
    Phase m_phase = Phase::Over;
    bool m_hidSome = false;  // the secret line holds a hidden byte
};
