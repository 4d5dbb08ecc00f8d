#ifndef KVXHOST_REGULARFILE_H
#define KVXHOST_REGULARFILE_H

#include <string>

namespace KVXHost {

// Opens a regular file (or a link to one) for reading and returns its
// descriptor, which the caller closes. A FIFO, a device or a folder is never
// waited on: KVXIOException "Not a regular file"; a file that cannot be
// opened gives "Failed to open file".
int OpenRegularFile(const std::string& path, const char* function);

// Why the file cannot be opened so, in the system's words ("No such file or
// directory"), or "Not a regular file"; empty when it can.
std::string RegularFileProblem(const std::string& path);

} // namespace KVXHost

#endif
