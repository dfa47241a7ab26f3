// The small program-wide functions on GBK text, for the callers that use several of them: each
// concern has a header of its own.
#pragma once

#include "session/core/UserText.h"
#include "session/core/StripAnsi.h"
#include "session/core/TextSearch.h"
#include "session/core/HostAddress.h"
#include "session/core/KeyCombination.h"
#include "session/core/LangStrings.h"
#include "session/core/Scrambler.h"
#include "session/core/Base64.h"
