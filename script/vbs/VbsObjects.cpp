#include "script/vbs/VbsObjects.h"

#include "script/VbsEngine.h"
#include "script/vbs/VbsCommandLine.h"

namespace vbs {

void CheckArgumentCount(const std::vector<Value>& args, std::size_t min, std::size_t max, const QString& name)
{
    if (args.size() < min || args.size() > max) Throw(kWrongArgumentCount, name);
}

Value ErrObject::Invoke(const QString& member, std::vector<Value>& args)
{
    if (member == QLatin1String("number")) return CheckArgumentCount(args, 0, 0, member), Value::Long(m_number);
    if (member == QLatin1String("description")) return CheckArgumentCount(args, 0, 0, member), Value::Str(m_description);
    if (member == QLatin1String("source")) return CheckArgumentCount(args, 0, 0, member), Value::Str(m_source);
    if (member == QLatin1String("clear")) {
        CheckArgumentCount(args, 0, 0, member);
        Clear();
        return Value();
    }
    if (member == QLatin1String("raise")) {
        CheckArgumentCount(args, 1, 3, member);
        const int number = int(ToLong(args[0]));
        RuntimeError error = MakeError(number);
        if (args.size() == 3 && !args[2].IsEmpty()) error.description = ToString(args[2]);
        throw error;
    }
    Throw(kNoSuchMember, member);
}

void ErrObject::Put(const QString& member, const Value& value)
{
    if (member == QLatin1String("number")) m_number = int(ToLong(value));
    else if (member == QLatin1String("description")) m_description = ToString(value);
    else if (member == QLatin1String("source")) m_source = ToString(value);
    else Throw(kNoSuchMember, member);
}

void ErrObject::Record(const RuntimeError& error)
{
    m_number = error.code;
    m_description = error.description;
    m_source = kRuntimeSource;
}

void ErrObject::Clear()
{
    m_number = 0;
    m_description.clear();
    m_source.clear();
}

Value ShellObject::Invoke(const QString& member, std::vector<Value>& args)
{
    if (member != QLatin1String("run")) Throw(kNoSuchMember, member);
    CheckArgumentCount(args, 1, 3, QStringLiteral("Run"));
    const QStringList argv = SplitCommandLine(ToString(args[0]));
    if (argv.isEmpty()) Throw(kInvalidCall, QStringLiteral("Run"));
    const int style = args.size() > 1 && !args[1].IsEmpty() ? int(ToLong(args[1])) : 1;
    const bool wait = args.size() > 2 && ToBool(args[2]);
    return Value::Long(m_site ? m_site->RunProgram(argv, style, wait) : -1);
}

Value CreateNamedObject(const QString& progId, IVbsEngineSite* site)
{
    if (progId.compare(QLatin1String("WScript.Shell"), Qt::CaseInsensitive) == 0)
        return Value::Obj(std::make_shared<ShellObject>(site));
    throw RuntimeError{kCannotCreateObject,
                       QStringLiteral("ActiveX component can't create object: '%1' is not available here").arg(progId),
                       {}, {}, false};
}

}  // namespace vbs
