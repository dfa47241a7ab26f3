// The screen command that repairs garbled text ("乱码纠错(&R)"): every row of the active
// session's screen goes through the garbled-text repair and is written back.
#pragma once

class CVexalView;

// Loads the frequency table (program folder, else beside the program) and hooks the command.
void InstallRepairCommand();
// Repairs the rows of the view's screen in place and repaints them.
void RepairViewScreen(CVexalView* view);
