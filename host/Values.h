#ifndef KVXHOST_VALUES_H
#define KVXHOST_VALUES_H

#include "platform/com/Variant.h"

#include <string>

namespace KVXHost {

// VariantCopy, except that a bare VT_BYREF (a native pointer, which owns
// nothing) is copied as it stands.
HRESULT copyValue(VARIANT* target, const VARIANT& source);
// A bare VT_BYREF holding the pointer.
VARIANT byReference(void* pointer);
// The units of a BSTR, embedded zeros included; empty for null.
std::u16string wideOf(BSTR text);
// A new BSTR for an out parameter; E_POINTER for a null out.
HRESULT newBstr(const std::u16string& text, BSTR* out);

} // namespace KVXHost

#endif
