/*
 * Gives scripts their built-in objects, reached by member name through Invoke and Put. Err holds
 * the fields of one error: Record fills them, scripts read and write them, and Clear empties them,
 * while raise builds a new error and throws it. The shell object splits a command line into
 * arguments and passes them to the site, which does the actual running. A script gets that object
 * through CreateNamedObject, which answers any other name with an error.
 */
#include "script/vbs/VbsObjects.h"

#include "script/VbsEngine.h"
#include "script/vbs/VbsCommandLine.h"

namespace vbs {

void CheckArgumentCount(const std::vector<Value>& args, std::size_t min, std::size_t max,
                        const QString& name) {
    if (args.size() < min || args.size() > max) Throw(kWrongArgumentCount, name);
}

namespace {

// Err.Raise number[, source[, description[, helpfile[, helpcontext]]]]
RuntimeError RaisedError(const std::vector<Value>& args) {
    CheckArgumentCount(args, 1, 5, QStringLiteral("raise"));
    // An Empty argument counts as left out, so what MakeError filled in for that number stays.
    const auto given = [&args](std::size_t i) { return args.size() > i && !args[i].IsEmpty(); };
    RuntimeError error = MakeError(int(ToLong(args[0])));
    if (given(1)) error.source = ToString(args[1]);
    if (given(2)) error.description = ToString(args[2]);
    if (given(3)) error.helpFile = ToString(args[3]);
    if (given(4)) error.helpContext = int(ToLong(args[4]));
    return error;
}

}  // namespace

// Names are compared exactly, so the caller has to pass them in lower case. In the branches that
// read a field, the comma operator runs the argument check before the value is made.
Value ErrObject::Invoke(const QString& member, std::vector<Value>& args) {
    if (member == QLatin1String("number"))
        return CheckArgumentCount(args, 0, 0, member), Value::Long(m_number);
    if (member == QLatin1String("description"))
        return CheckArgumentCount(args, 0, 0, member), Value::Str(m_description);
    if (member == QLatin1String("source"))
        return CheckArgumentCount(args, 0, 0, member), Value::Str(m_source);
    if (member == QLatin1String("helpfile"))
        return CheckArgumentCount(args, 0, 0, member), Value::Str(m_helpFile);
    if (member == QLatin1String("helpcontext"))
        return CheckArgumentCount(args, 0, 0, member), Value::Long(m_helpContext);
    if (member == QLatin1String("clear")) {
        CheckArgumentCount(args, 0, 0, member);
        Clear();
        return Value();
    }
    // Thrown like other run-time errors; the fields here don't change until Record is called with
    // it.
    if (member == QLatin1String("raise")) throw RaisedError(args);
    Throw(kNoSuchMember, member);
}

// The value is converted before it is stored, so a failed conversion leaves the field as it was.
// Setting the number doesn't touch the description.
void ErrObject::Put(const QString& member, const Value& value) {
    if (member == QLatin1String("number"))
        m_number = int(ToLong(value));
    else if (member == QLatin1String("description"))
        m_description = ToString(value);
    else if (member == QLatin1String("source"))
        m_source = ToString(value);
    else if (member == QLatin1String("helpfile"))
        m_helpFile = ToString(value);
    else if (member == QLatin1String("helpcontext"))
        m_helpContext = int(ToLong(value));
    else
        Throw(kNoSuchMember, member);
}

void ErrObject::Record(const RuntimeError& error) {
    m_number = error.code;
    m_description = error.description;
    m_source = error.source.isEmpty() ? kRuntimeSource : error.source;
    m_helpFile = error.helpFile;
    m_helpContext = error.helpContext;
}

void ErrObject::Clear() {
    m_number = 0;
    m_description.clear();
    m_source.clear();
    m_helpFile.clear();
    m_helpContext = 0;
}

Value ShellObject::Invoke(const QString& member, std::vector<Value>& args) {
    if (member != QLatin1String("run")) Throw(kNoSuchMember, member);
    CheckArgumentCount(args, 1, 3, QStringLiteral("Run"));
    const QStringList argv = SplitCommandLine(ToString(args[0]));
    if (argv.isEmpty()) Throw(kInvalidCall, QStringLiteral("Run"));
    const int style = args.size() > 1 && !args[1].IsEmpty() ? int(ToLong(args[1])) : 1;
    const bool wait = args.size() > 2 && ToBool(args[2]);
    // Without a site nothing is started and the script gets -1.
    return Value::Long(m_site ? m_site->RunProgram(argv, style, wait) : -1);
}

Value CreateNamedObject(const QString& progId, IVbsEngineSite* site) {
    if (progId.compare(QLatin1String("WScript.Shell"), Qt::CaseInsensitive) == 0)
        return Value::Obj(std::make_shared<ShellObject>(site));
    // Built by hand rather than through Throw so that the description can name the class asked
    // for.
    RuntimeError error = MakeError(kCannotCreateObject);
    error.description =
        QStringLiteral("ActiveX component can't create object: '%1' is not available here")
            .arg(progId);
    throw error;
}

}  // namespace vbs
