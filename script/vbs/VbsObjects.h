// The objects a script can reach: Err, always there, and WScript.Shell from CreateObject,
// whose Run hands an argument vector to the site.
#pragma once

#include "script/vbs/VbsError.h"
#include "script/vbs/VbsValue.h"

class IVbsEngineSite;

namespace vbs {

// Err: the last run-time error that On Error Resume Next let pass.
class ErrObject : public Object {
public:
    QString TypeName() const override { return QStringLiteral("ErrObject"); }
    Value Invoke(const QString& member, std::vector<Value>& args) override;
    void Put(const QString& member, const Value& value) override;
    Value DefaultValue() override { return Value::Long(m_number); }

    void Record(const RuntimeError& error);
    void Clear();

private:
    int m_number = 0;
    QString m_description;
    QString m_source;
    QString m_helpFile;
    int m_helpContext = 0;
};

class ShellObject : public Object {
public:
    explicit ShellObject(IVbsEngineSite* site) : m_site(site) {}
    QString TypeName() const override { return QStringLiteral("Shell"); }
    Value Invoke(const QString& member, std::vector<Value>& args) override;

private:
    IVbsEngineSite* m_site;
};

// CreateObject: WScript.Shell, or error 429 saying the class is not available here.
Value CreateNamedObject(const QString& progId, IVbsEngineSite* site);

// Error 450 unless min <= count <= max.
void CheckArgumentCount(const std::vector<Value>& args, std::size_t min, std::size_t max,
                        const QString& name);

}  // namespace vbs
