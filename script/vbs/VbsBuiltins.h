// The built-in functions and constants (vbCrLf, vbYesNo, ...). MsgBox, InputBox and
// CreateObject reach the program through the engine's site.
#pragma once

#include "script/vbs/VbsValue.h"

#include <QHash>  // std::hash of QString for the tables
#include <QString>

#include <unordered_map>
#include <vector>

class IVbsEngineSite;

namespace vbs {

struct BuiltinContext {
    IVbsEngineSite* site = nullptr;
};

struct Builtin {
    using Function = Value (*)(BuiltinContext&, std::vector<Value>&);
    std::size_t minArgs, maxArgs;
    Function function;
};

using BuiltinTable = std::unordered_map<QString, Builtin>;

// By lower-case name; null when there is none.
const Builtin* FindBuiltin(const QString& key);
const Value* FindConstant(const QString& key);

// The string functions (Len, Mid, InStr, Replace, Split, ...), kept in a file of their own.
void AddStringFunctions(BuiltinTable& table);

// Helpers the built-ins share.
bool TextCompareArgument(const std::vector<Value>& args, std::size_t index);
int IntArgument(const std::vector<Value>& args, std::size_t index, int fallback);

}  // namespace vbs
