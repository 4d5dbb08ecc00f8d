#include "kvxhost/CommandLine.h"

#include "host/PackageReader.h"

#include "kvxcore/files/FileName.h"
#include "kvxcore/files/UnfinishedFiles.h"

#include <memory>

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
}

} // namespace KVXHost
