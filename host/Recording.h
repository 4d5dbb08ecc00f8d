#ifndef KVXHOST_RECORDING_H
#define KVXHOST_RECORDING_H

#include "platform/com/Variant.h"

#include <mutex>
#include <string>
#include <vector>

namespace KVXHost {

// What a stand-in was asked, one line per call in the order of the calls,
// such as "RequestService(38, I4 0)". Texts are UTF-8.
class CallRecord {
public:
    void add(const std::string& call);
    std::vector<std::string> calls() const;
    // How many calls begin with the prefix.
    size_t count(const std::string& prefix) const;
    bool contains(const std::string& call) const;
    void clear();

private:
    mutable std::mutex _lock;
    std::vector<std::string> _calls;
};

// Every call of every stand-in, each prefixed with the stand-in's name and
// a dot, so that tests can check the order of calls across objects.
CallRecord& hostJournal();

// The base of a recording stand-in.
class Recorder {
public:
    explicit Recorder(std::string who) : _who(std::move(who)) {}
    const CallRecord& record() const { return _record; }
    const std::string& who() const { return _who; }
    void note(const std::string& call);

private:
    std::string _who;
    CallRecord _record;
};

// Forms for call lines.
std::string textOf(const OLECHAR* text);
std::string quoted(const OLECHAR* text);
// A value by its type: "EMPTY", "I2 -1", "I4 0", "R8 1.5", "BOOL -1",
// "BSTR 'x'", "BSTR null", "BYREF", "DISPATCH", "ARRAY 3", "ERROR
// 0x8007000E" and so on; other types as "VT" and their number.
std::string describe(const VARIANT& value);
std::string hresultText(HRESULT result);

} // namespace KVXHost

#endif
