#ifndef KVXHOST_VIEWER_COMMANDTABLE_H
#define KVXHOST_VIEWER_COMMANDTABLE_H

#include "platform/com/Bstr.h"
#include "platform/com/Dispatch.h"

#include <cstdint>
#include <map>
#include <vector>

// The host's table of named commands (menu items, buttons, accelerators).
// A component enters its handlers into it; the host runs them by name.

// A handler: the viewer whose command runs, the host's two codes for the
// way it was invoked, and the flag that tells the host the command is done.
typedef HRESULT (*QvCommandHandler)(IDispatch* viewer, SHORT firstCode, LONG secondCode, VARIANT_BOOL* handled);

// One command, in the layout both sides agree on. Made by the registering
// component with new, then owned by the table, which frees both texts.
struct QvCommandEntry {
    BSTR name = nullptr;
    int32_t id = 0;
    int32_t kind = 0;
    uint8_t firstFlag = 0;
    uint8_t secondFlag = 0;
    uint16_t reserved = 0;
    BSTR description = nullptr;
    int32_t group = 0;
    std::vector<QvCommandHandler> handlers;

    QvCommandEntry() = default;
    QvCommandEntry(const QvCommandEntry&) = delete;
    QvCommandEntry& operator=(const QvCommandEntry&) = delete;
    ~QvCommandEntry()
    {
        SysFreeString(name);
        SysFreeString(description);
    }
};

// Names compare as VarBstrCmp does in the user's locale: by code unit,
// case-sensitive.
struct QvCommandNameLess {
    bool operator()(const Platform::ComBSTR& a, const Platform::ComBSTR& b) const;
};

// The ordered map from name to entry. The map owns its keys and entries.
struct QvCommandTable {
    typedef std::map<Platform::ComBSTR, QvCommandEntry*, QvCommandNameLess> Entries;
    Entries entries;

    QvCommandTable() = default;
    QvCommandTable(const QvCommandTable&) = delete;
    QvCommandTable& operator=(const QvCommandTable&) = delete;
    ~QvCommandTable();

    QvCommandEntry* find(const OLECHAR* name) const;
    // Runs every handler of the name in order; stops at the first failure
    // and answers it. DISP_E_UNKNOWNNAME for a name the table lacks, S_FALSE
    // for an entry without handlers.
    HRESULT run(const OLECHAR* name, IDispatch* viewer, SHORT firstCode, LONG secondCode,
                VARIANT_BOOL* handled) const;
};

#endif
