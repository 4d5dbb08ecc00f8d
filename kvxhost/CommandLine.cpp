#include "kvxhost/CommandLine.h"

#include "host/PackageReader.h"

#include "kvxcore/files/FileName.h"
#include "kvxcore/files/UnfinishedFiles.h"

#include <cstdlib>
#include <memory>

#include <unistd.h>

namespace KVXHost {

KVXCore::KVXString fileNameArgument(const std::string& bytes)
{
    return KVXCore::KVXFileNameFromBytes(bytes);
}

KVXCore::KVXString passwordArgument(const std::string& bytes)
{
    if (bytes.empty())
        return KVXCore::KVXString();
    std::unique_ptr<KVXCore::KVXString> fixed(KVXCore::KVXString::BuildFixedASCIIString(bytes.c_str()));
    HostPackageReader::CheckPasswordLength(*fixed);
    return *fixed;
}

void prepareCommandLineProcess()
{
    KVXCore::KVXUnfinishedFiles::RemoveOnInterrupt();
    // Without TZ the C library looks at /etc/localtime again on every local
    // time it converts, and the zip library converts the time of every entry
    // of an archive it opens. Naming the same file once, before any thread
    // starts, gives the same times without a file lookup each.
    if (!std::getenv("TZ") && ::access("/etc/localtime", R_OK) == 0)
        ::setenv("TZ", ":/etc/localtime", 0);
}

} // namespace KVXHost
