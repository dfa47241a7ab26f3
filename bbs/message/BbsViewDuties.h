// The BBS layer's answers to the terminal view's page and message questions.
#pragma once

// Points every view at them; the frame does it when it starts, a test that runs a bare view
// does it itself.
void InstallBbsViewDuties();
