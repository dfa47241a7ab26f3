// Builds the tree of one program text. Sub and Function definitions are collected apart from
// the global code, as the language lets code call a procedure defined further down.
#pragma once

#include "script/vbs/VbsAst.h"

#include <QString>

namespace vbs {

// The program of text; a text that is no program of the understood language throws
// CompileError with the position of the first token that does not fit.
Program ParseProgram(const QString& text);

}  // namespace vbs
