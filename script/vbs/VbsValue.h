// The values a script computes with: the language's variant with its subtypes, arrays (values:
// assigning one copies it, shared storage is copied on the first write) and objects.
#pragma once

#include <QString>

#include <cstdint>
#include <memory>
#include <vector>

namespace vbs {

class Array;
class Object;

enum class Type { Empty, Null, Boolean, Integer, Long, Double, Date, String, Array, Object };

class Value {
public:
    Value() = default;
    static Value Null();
    static Value Bool(bool b);
    static Value Int(std::int64_t n);   // Integer, Long or Double, whichever holds it
    static Value Long(std::int64_t n);  // Long when it fits, else Double
    static Value Dbl(double d);
    static Value DateValue(double days);  // days since 1899-12-30, fraction = time of day
    static Value Str(QString s);
    static Value Arr(std::shared_ptr<vbs::Array> a);
    static Value Obj(std::shared_ptr<vbs::Object> o);  // null pointer = Nothing
    static Value Nothing() { return Obj(nullptr); }

    Type type() const { return m_type; }
    bool IsEmpty() const { return m_type == Type::Empty; }
    bool IsNull() const { return m_type == Type::Null; }
    bool IsNumeric() const;  // Boolean, Integer, Long, Double, Date
    bool IsIntegral() const {
        return m_type == Type::Boolean || m_type == Type::Integer || m_type == Type::Long;
    }
    bool IsString() const { return m_type == Type::String; }
    bool IsArray() const { return m_type == Type::Array; }
    bool IsObject() const { return m_type == Type::Object; }

    bool boolean() const { return m_int != 0; }
    std::int64_t integer() const { return m_int; }
    double number() const { return m_double; }
    const QString& string() const { return m_string; }
    const std::shared_ptr<vbs::Array>& array() const { return m_array; }
    std::shared_ptr<vbs::Array>& array() { return m_array; }
    const std::shared_ptr<vbs::Object>& object() const { return m_object; }

private:
    Type m_type = Type::Empty;
    std::int64_t m_int = 0;
    double m_double = 0;
    QString m_string;
    std::shared_ptr<vbs::Array> m_array;
    std::shared_ptr<vbs::Object> m_object;
};

// An array with lower bound 0 in every dimension; elements stored row by row.
class Array {
public:
    // Upper bounds per dimension (-1 for an empty dimension); refuses sizes beyond the limit.
    explicit Array(std::vector<int> upperBounds);
    Array(const Array&) = default;
    Array(Array&&) = default;
    Array& operator=(const Array&) = default;
    Array& operator=(Array&&) = default;
    ~Array();  // frees arrays nested in arrays without recursing once per level
    static std::shared_ptr<Array> FromList(std::vector<Value> items);

    int Dimensions() const { return int(m_upper.size()); }
    int UpperBound(int dimension) const { return m_upper[dimension]; }
    std::size_t Size() const { return m_items.size(); }
    const std::vector<Value>& Items() const { return m_items; }
    // The element at indices (error 9 for a wrong count or an index out of range).
    Value& At(const std::vector<std::int64_t>& indices);
    // ReDim Preserve: only the last dimension may change, the other elements stay.
    void Resize(const std::vector<int>& upperBounds);

private:
    std::vector<int> m_upper;
    std::vector<Value> m_items;
};

// An object a script can hold in a variable: members are looked up by lower-case name.
class Object {
public:
    virtual ~Object() = default;
    virtual QString TypeName() const = 0;
    // A method call or a property read.
    virtual Value Invoke(const QString& member, std::vector<Value>& args) = 0;
    // A property write (obj.name = value); unknown members are error 438.
    virtual void Put(const QString& member, const Value& value);
    // The value when the object is used where a plain value is wanted (error 438 by default).
    virtual Value DefaultValue();
};

// Size guards: a script can not make the program run out of memory.
constexpr qsizetype kMaxStringLength = 32 * 1024 * 1024;  // UTF-16 units, 64 MB
constexpr std::size_t kMaxArrayElements = 4 * 1024 * 1024;

// Error 7 when a string would grow beyond the limit (or a large one would outgrow the budget).
void CheckStringLength(qsizetype length);

// All that a run may add to the process's memory, however it is spread over values.
constexpr long long kMemoryBudgetBytes = 1024LL * 1024 * 1024;
// Another budget (tests take a small one to see it end a run cheaply).
void SetMemoryBudget(long long bytes);
// Takes the process's present size as the base of a run.
void StartMemoryBudget();
// Error 7 when the process has grown by more than the budget since the run began.
void CheckMemoryBudget();

// Conversions with the language's rules; each raises the usual error where it has to.
double ToDouble(const Value& v);         // Empty -> 0, numeric strings, else 13
std::int64_t ToLong(const Value& v);     // rounded half to even, Long range (6)
std::int64_t ToInteger(const Value& v);  // rounded half to even, Integer range (6)
bool ToBool(const Value& v);             // numbers, "True"/"False", numeric strings
QString ToString(const Value& v);        // Null is error 94
QString FormatNumber(double d);          // as the language prints a Double
std::int64_t RoundHalfEven(double d);
// A string that reads as a number ("12", " -3.5e2 ", "&H1F"); no value otherwise.
bool ParseNumber(const QString& text, double* out);
// Objects used as plain values give their default value; Nothing is error 91.
Value Dereference(const Value& v);

QString TypeName(const Value& v);
int VarType(const Value& v);

}  // namespace vbs
