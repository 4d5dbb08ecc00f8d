#ifndef KVXHOST_VIEWER_COMMANDTABLE_H
#define KVXHOST_VIEWER_COMMANDTABLE_H

#include "host/interfaces/CommandHandlerMap.h"

// The host's side of its command table: running a command by name.

// The record of the name, or null.
CommandHandlerRecord* findCommand(CommandHandlerMap& table, const OLECHAR* name);
// Runs every handler of the name in order; stops at the first failure and
// answers it. DISP_E_UNKNOWNNAME for a name the table lacks, S_FALSE for a
// record without handlers. Handlers always get a handled flag to write.
HRESULT runCommand(CommandHandlerMap& table, const OLECHAR* name, IDispatch* viewer, SHORT firstCode,
                   LONG secondCode, VARIANT_BOOL* handled);

#endif
