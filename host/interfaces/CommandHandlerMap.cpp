/*
 * Keeps command records in one map sorted by name, which serves lookup both by name and by
 * position; insertion and name lookup test equality through the same ordering.
 */
#include "host/interfaces/CommandHandlerMap.h"

#include "platform/win/Locale.h"

#include <iterator>

bool CommandNameLess::operator()(BSTR left, BSTR right) const
{
    // VARCMP_LT is 0, so the result must be compared with it and not used as a truth value.
    return VarBstrCmp(left, right, LOCALE_USER_DEFAULT, 0) == VARCMP_LT;
}

CommandHandlerMap::~CommandHandlerMap()
{
    for (auto& entry : entries)
        delete entry.second;
}

HRESULT insertCommandHandler(CommandHandlerMap* map, BSTR name, CommandHandlerRecord* record)
{
    if (!map || !record)
        return E_POINTER;
    auto at = map->entries.lower_bound(name);
    // lower_bound stops at the first name not less than this one, so one reverse comparison
    // settles equality.
    if (at != map->entries.end() && !CommandNameLess()(name, at->first))
        return S_FALSE;
    map->entries.emplace_hint(at, Platform::ComBSTR(name, SysStringLen(name)), record);
    return S_OK;
}

namespace {

CommandHandlerRecord* atPosition(CommandHandlerMap& map, LONG position)
{
    if (position < 0 || static_cast<size_t>(position) >= map.entries.size())
        return nullptr;
    // Steps entry by entry from the start; inserting an earlier name shifts the later positions.
    return std::next(map.entries.begin(), position)->second;
}

CommandHandlerRecord* byName(CommandHandlerMap& map, BSTR name)
{
    auto found = map.entries.lower_bound(name);
    if (found == map.entries.end() || CommandNameLess()(name, found->first))
        return nullptr;
    return found->second;
}

} // namespace

CommandHandlerRecord* findCommandHandler(CommandHandlerMap* map, VARIANT key)
{
    if (!map)
        return nullptr;
    switch (key.vt) {
    case VT_I2:
        return atPosition(*map, key.iVal);
    case VT_I4:
        return atPosition(*map, key.lVal);
    case VT_BSTR:
        return byName(*map, key.bstrVal);
    // A number behind the reference gives null and is not taken as a position.
    case VT_BYREF | VT_VARIANT:
        if (key.pvarVal && key.pvarVal->vt == VT_BSTR)
            return byName(*map, key.pvarVal->bstrVal);
        return nullptr;
    default:
        return nullptr;
    }
}
