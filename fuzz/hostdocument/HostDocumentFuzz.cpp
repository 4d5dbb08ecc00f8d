// Loads outside bytes as a package into the host's document, the whole road
// of an opened file: header, archive, password, manifest, every section's
// descriptor and resources. A load either succeeds or raises; a document that
// raised holds nothing.
#include "host/Document.h"

#include "kvxapp/PackageMessages.h"
#include "kvxcore/base/Exception.h"

#include "fuzz/FuzzScratch.h"

#include <cstdlib>
#include <string>

namespace {


// Protected packages of the corpus use this password.
struct Password : KVXApplicationFramework::KVXAppPackageEncryptedMessage::Handler {
    KVXApplicationFramework::KVXAppMessage::Response* handle(
        KVXApplicationFramework::KVXAppPackageEncryptedMessage*) override
    {
        return new KVXApplicationFramework::KVXAppPackageEncryptedMessage::Response(KVXCore::KVXString(u"fuzz"));
    }
};

} // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size)
{
    if (!kvxFuzzWriteScratch(data, size))
        return 0;
    KVXHost::HostDocument document;
    Password password;
    document.registerMessageHandler(&password);
    try {
        document.load(KVXCore::KVXString(kvxFuzzScratchPath().c_str()));
    } catch (const KVXCore::KVXException&) {
        if (document.sectionCount() != 0 || document.isLoaded())
            std::abort();
    }
    document.unregisterMessageHandler(&password);
    return 0;
}
