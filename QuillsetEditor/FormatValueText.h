#ifndef QUILLSETEDITOR_FORMATVALUETEXT_H
#define QUILLSETEDITOR_FORMATVALUETEXT_H

#include "platform/com/Variant.h"

#include <string>

// The text forms of format-property values: the "|"-separated form a
// property saves itself in, and the number form of its XML.

void appendDecimal(std::u16string& text, LONG number);
// The value as the variant conversion writes it ("True" and "False" for
// booleans); false when it cannot be converted.
bool appendVariantText(std::u16string& text, const VARIANT& value);

// Twelve significant digits, locale-free; a finite value always carries a
// decimal point ("20.", "1.5", "1.e+20").
std::string formatDoubleAttribute(double value);

// Reads "type|value|modifier type|modifier value type|modifier value|enabled|"
// within the text's own length. E_FAIL for a null or empty text, fewer than
// six fields, a type number outside 0 to 65535 or a value that does not
// convert to its type; the outs then hold nothing. A number field that is
// not numeric counts as 0.
HRESULT parseFormatText(BSTR text, VARIANT* value, LONG* modifierType, VARIANT* modifierValue,
                        VARIANT_BOOL* enabled);

#endif
