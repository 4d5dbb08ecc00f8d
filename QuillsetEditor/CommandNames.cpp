#include "QuillsetEditor/CommandNames.h"

namespace {

// Made by the library's static initialisation, in this order; a name that
// cannot be allocated raises Platform::HResultError(E_OUTOFMEMORY) there.
const Platform::ComBSTR kNames[kCommandNameCount] = {
    u"NEW",           u"SAVE",           u"SAVEAS",           u"DRUMLINOPEN",  u"DRUMLINSAVE",  u"PRINT",
    u"SAVEMYVIEWS",   u"UPDATEMYVIEWS",  u"RENAMEVIEW",       u"DELETEMYVIEWS", u"DELETEALLMYVIEWS",
    u"SNAPSHOTTOOL",  u"MARKUPS",        u"MARKUPTOOLS",      u"UNDO",         u"REDO",
};

} // namespace

BSTR commandName(CommandName command)
{
    return command >= 0 && command < kCommandNameCount ? kNames[command].get() : nullptr;
}
