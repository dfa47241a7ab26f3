// Sound files the user chose (mail and message sounds), played without waiting.
#pragma once

#include <functional>
#include <string>

// Plays a wave file through the desktop's player (paplay, else aplay); the system beep when the
// file is missing or no player is installed.
void PlayWaveFile(const std::string& path);

// Tests take the sound here instead; unset: PlayWaveFile plays.
extern std::function<void(const std::string& path)> g_playWaveHook;
