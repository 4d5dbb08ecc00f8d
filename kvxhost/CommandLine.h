#ifndef KVXHOST_CLI_COMMANDLINE_H
#define KVXHOST_CLI_COMMANDLINE_H

#include "kvxcore/strings/String.h"

#include <string>

namespace KVXHost {

// What a command line hands the library, taken exactly as it was given.

// A file name, byte for byte: one that is not UTF-8 still opens its file.
KVXCore::KVXString fileNameArgument(const std::string& bytes);

// A password, kept as its bytes (the encryption keys come from them).
// KVXInvalidArgumentException "Password too long: at most 1023 bytes" for
// one that no package could be saved under.
KVXCore::KVXString passwordArgument(const std::string& bytes);

// Sets the process up for commands that write files: interrupted (SIGINT,
// SIGTERM, SIGHUP) it leaves none of its unfinished files behind, and a
// file-size limit fails the save instead of ending the process. Local times
// are taken from the system's zone file once, not looked up per conversion.
void prepareCommandLineProcess();

} // namespace KVXHost

#endif
