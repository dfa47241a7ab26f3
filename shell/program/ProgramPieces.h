// The pieces that plug into the shell (address book, options, web services, script host,
// picture window), installed the one way the program and its whole-program tests share.
#pragma once

// Fills the shell's hooks with every piece built into this program; before the main frame.
void InstallProgramPieces();
// After the main frame is gone: the windows and downloads that outlived it.
void ReleaseProgramPieces();
