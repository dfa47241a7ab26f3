// The main frame's commands that send a board's own keys: enter the digest area, select
// reading (^G), same-topic reading, the top ten, mark all read, and the quick paste (F8).
#pragma once

#include "session/core/CommandIds.h"

#include <string>

class CVexalView;

bool IsBoardCommand(int id);
// Whether the command applies to a session's page (live: connected and not replaying).
bool BoardCommandEnabled(int id, bool live, int state, int subState, int siteType);
// The keys the command sends on that page; empty: nothing. The quick paste has none here.
// pttList: the page is the article list of a Maple site of the PttBBS kind
// (ShowsPttArticleListKeys), whose keys differ from the rest of the line.
std::string BoardCommandKeys(int id, int state, int subState, int siteType, char enterKey,
                             bool pttList = false);
// The article list's key help on the last row is PttBBS's: its thread keys "(=[]<>)" alone
// (DreamBBS offers more of them, "(=\[]<>-+;'`jk)").
bool ShowsPttArticleListKeys(const CVexalView& view);
// Runs the command on the view when its rule allows it.
void RunBoardCommand(CVexalView& view, int id);
