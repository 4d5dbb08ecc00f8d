#ifndef QUILLSETEDITOR_VARIANTHOLDER_H
#define QUILLSETEDITOR_VARIANTHOLDER_H

#include "platform/com/Variant.h"

// A variant that is cleared when it goes out of scope, for out parameters
// and temporaries.
class VariantHolder {
public:
    VariantHolder() noexcept { VariantInit(&_value); }
    ~VariantHolder() { VariantClear(&_value); }
    VariantHolder(const VariantHolder&) = delete;
    VariantHolder& operator=(const VariantHolder&) = delete;

    VARIANT* out() noexcept { return &_value; }
    VARIANT& get() noexcept { return _value; }
    const VARIANT& get() const noexcept { return _value; }
    VARTYPE vt() const noexcept { return _value.vt; }
    void clear() noexcept { VariantClear(&_value); }

private:
    VARIANT _value;
};

#endif
