#ifndef QUILLSETEDITOR_COMMANDS_COMMANDPARAMETERS_H
#define QUILLSETEDITOR_COMMANDS_COMMANDPARAMETERS_H

#include "platform/com/Variant.h"

#include <memory>
#include <unordered_map>

// Deep copy of a command parameter, used both ways: the target is
// initialised (never read), then VariantCopy; what that refuses is copied
// by hand when the system passes it: a bare VT_BYREF (a native pointer,
// shared), VT_I8 and VT_UI8, and VT_SAFEARRAY of R8, BSTR, R4, I1 or
// VARIANT (a new array). Anything else is E_FAIL.
HRESULT copyCommandParameter(VARIANT* target, const VARIANT* source);

// The numbered parameters of one command, each a deep copy it owns.
class CommandParameterStore {
public:
    // E_POINTER for a null value; the copy's failure, nothing stored. A
    // value stored before under the number is freed.
    HRESULT put(ULONG number, const VARIANT* value);
    // E_POINTER for a null out; E_FAIL with the out VT_EMPTY when nothing is
    // stored under the number; else the copy's result.
    HRESULT get(ULONG number, VARIANT* value) const;
    bool holds(ULONG number) const { return _values.count(number) != 0; }

private:
    struct Clear {
        void operator()(VARIANT* value) const;
    };
    std::unordered_map<ULONG, std::unique_ptr<VARIANT, Clear>> _values;
};

#endif
