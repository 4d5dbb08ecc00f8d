#ifndef KVXHOST_INTERFACES_COMMANDHANDLERMAP_H
#define KVXHOST_INTERFACES_COMMANDHANDLERMAP_H

#include "platform/com/Bstr.h"
#include "platform/com/Dispatch.h"

#include <cstdint>
#include <map>
#include <vector>

// The host's table of named commands (menu items, buttons, accelerators),
// into which the component enters its handlers; the host runs them by name.
// Its layout is shared by both sides.

// A handler: the viewer whose command runs, the host's two codes for the
// way it was invoked, and the flag that tells the host the command is done.
typedef HRESULT (*CommandHandlerCallback)(IDispatch* viewer, SHORT firstCode, LONG secondCode,
                                          VARIANT_BOOL* handled);

// One command. Made by the registering component with new, then owned by the
// map, which deletes it; the record frees its two texts.
struct CommandHandlerRecord {
    BSTR name = nullptr;
    int32_t id = 0;
    int32_t kind = 0;
    uint8_t firstFlag = 0;
    uint8_t secondFlag = 0;
    uint16_t reserved = 0;
    BSTR description = nullptr;
    int32_t group = 0;
    std::vector<CommandHandlerCallback> handlers;

    CommandHandlerRecord() = default;
    CommandHandlerRecord(const CommandHandlerRecord&) = delete;
    CommandHandlerRecord& operator=(const CommandHandlerRecord&) = delete;
    ~CommandHandlerRecord()
    {
        SysFreeString(name);
        SysFreeString(description);
    }
};

// Names in the order of the system's text comparison in the user's locale:
// by code unit, case-sensitive; a null text is the empty name.
struct CommandNameLess {
    typedef void is_transparent;
    bool operator()(BSTR left, BSTR right) const;
};

// The ordered map from command name to record. It owns its names and records.
class CommandHandlerMap {
public:
    typedef std::map<Platform::ComBSTR, CommandHandlerRecord*, CommandNameLess> Entries;

    CommandHandlerMap() = default;
    CommandHandlerMap(const CommandHandlerMap&) = delete;
    CommandHandlerMap& operator=(const CommandHandlerMap&) = delete;
    ~CommandHandlerMap();

    Entries entries;
};

// Adds a copy of the name with the record, which the map takes over. A name
// already present keeps its record and the one given stays the caller's:
// S_FALSE. E_POINTER without a map or a record.
HRESULT insertCommandHandler(CommandHandlerMap* map, BSTR name, CommandHandlerRecord* record);

// By a VT_I2 or VT_I4 key, the record at that zero-based position in name
// order; by a VT_BSTR key, or a VT_BYREF | VT_VARIANT key pointing at one,
// the record of that name. Null for any other key or when there is none.
CommandHandlerRecord* findCommandHandler(CommandHandlerMap* map, VARIANT key);

#endif
