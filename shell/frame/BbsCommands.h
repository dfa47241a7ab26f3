// The page of the site sheet that each of the BBS site commands opens.
#pragma once

#include "session/core/CommandIds.h"

// The page of the site sheet a command opens: -1 the page shown last; -2 not such a command.
int SitePropertiesPage(int id);
