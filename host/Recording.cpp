/*
 * Turns calls and their arguments into lines of text and keeps those lines in lists guarded by a
 * lock, so that several threads may add and read. A Recorder stores each line twice: bare in its
 * own record, and with its name and a dot in front in one journal shared by the whole process. The
 * text functions build the argument part of such lines and accept null pointers.
 */
#include "host/Recording.h"

#include "platform/com/SafeArray.h"
#include "platform/win/CodePage.h"

#include <algorithm>
#include <charconv>
#include <cstdio>

namespace KVXHost {

void CallRecord::add(const std::string& call)
{
    std::lock_guard<std::mutex> guard(_lock);
    _calls.push_back(call);
}

std::vector<std::string> CallRecord::calls() const
{
    // The copy is made under the lock, so a caller can walk it while other threads go on adding.
    std::lock_guard<std::mutex> guard(_lock);
    return _calls;
}

size_t CallRecord::count(const std::string& prefix) const
{
    std::lock_guard<std::mutex> guard(_lock);
    // A call shorter than the prefix compares unequal, so no length check is needed. An empty
    // prefix counts every call.
    return size_t(std::count_if(_calls.begin(), _calls.end(),
                                [&](const std::string& call) { return call.compare(0, prefix.size(), prefix) == 0; }));
}

bool CallRecord::contains(const std::string& call) const
{
    std::lock_guard<std::mutex> guard(_lock);
    return std::find(_calls.begin(), _calls.end(), call) != _calls.end();
}

void CallRecord::clear()
{
    std::lock_guard<std::mutex> guard(_lock);
    _calls.clear();
}

CallRecord& hostJournal()
{
    // Created on first use and never deleted, so objects destroyed late in the program's exit can
    // still note calls.
    static CallRecord* journal = new CallRecord;
    return *journal;
}

void Recorder::note(const std::string& call)
{
    // The two locks are taken one after the other, never together.
    _record.add(call);
    hostJournal().add(_who + "." + call);
}

std::string textOf(const OLECHAR* text)
{
    return text ? Platform::toUtf8(text) : std::string();
}

std::string quoted(const OLECHAR* text)
{
    return text ? "'" + textOf(text) + "'" : std::string("null");
}

std::string hresultText(HRESULT result)
{
    char buffer[16];
    std::snprintf(buffer, sizeof buffer, "0x%08X", static_cast<unsigned>(result));
    return buffer;
}

std::string describe(const VARIANT& value)
{
    char buffer[64];
    switch (value.vt) {
    case VT_EMPTY:
        return "EMPTY";
    case VT_NULL:
        return "NULL";
    case VT_I2:
        return "I2 " + std::to_string(value.iVal);
    case VT_I4:
        return "I4 " + std::to_string(value.lVal);
    case VT_UI4:
        return "UI4 " + std::to_string(value.ulVal);
    case VT_I8:
        return "I8 " + std::to_string(value.llVal);
    case VT_R8: {
        // The shortest form that reads back as the same double.
        auto end = std::to_chars(buffer, buffer + sizeof buffer, value.dblVal).ptr;
        return "R8 " + std::string(buffer, end);
    }
    case VT_BOOL:
        return "BOOL " + std::to_string(value.boolVal);
    case VT_BSTR:
        return "BSTR " + quoted(value.bstrVal);
    case VT_ERROR:
        return "ERROR " + hresultText(value.scode);
    case VT_DISPATCH:
        return value.pdispVal ? "DISPATCH" : "DISPATCH null";
    case VT_UNKNOWN:
        return value.punkVal ? "UNKNOWN" : "UNKNOWN null";
    case VT_BYREF:
        return "BYREF";
    default:
        break;
    }
    // VT_ARRAY is a flag joined to the element type, so VT_ARRAY | VT_I4 matches no case above.
    // Both bounds are inclusive: 0 to 2 gives "ARRAY 3".
    if ((value.vt & VT_ARRAY) || value.vt == VT_SAFEARRAY) {
        LONG lower = 0, upper = -1;
        if (value.parray && SUCCEEDED(SafeArrayGetLBound(value.parray, 1, &lower)) &&
            SUCCEEDED(SafeArrayGetUBound(value.parray, 1, &upper)))
            return "ARRAY " + std::to_string(upper - lower + 1);
        return "ARRAY";
    }
    // A reference to a typed value ends here too: VT_BYREF | VT_I4 gives "VT 16387".
    std::snprintf(buffer, sizeof buffer, "VT %u", static_cast<unsigned>(value.vt));
    return buffer;
}

} // namespace KVXHost
