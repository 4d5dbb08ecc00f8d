#ifndef KVXHOST_PACKAGEREADER_H
#define KVXHOST_PACKAGEREADER_H

#include "host/ZipArchive.h"

#include "kvx/package/xml/XML.h"
#include "kvx/package/reader/PackageReader.h"

#include "kvxcore/strings/String.h"

#include <memory>
#include <string>
#include <vector>

namespace KVXHost {

// Opens a package (a zip archive behind its version header) and hands out the
// bytes of its entries by href. Entry names are only ever looked up in the
// archive, never turned into paths.
class HostPackageReader : public KVXToolkit::KVXPackageReader {
public:
    // Raises KVXIOException "Failed to open file" for a file that cannot be
    // read, KVXInvalidTypeException "Not a KVX package" when the header test
    // does not call the file a package, and "Bad zip file" for a damaged archive.
    static std::unique_ptr<HostPackageReader> Open(const KVXCore::KVXString& path);
    ~HostPackageReader() override;

    const KVXCore::KVXString& path() const { return _path; }
    // major * 100 + minor from the header, 620 for (KVX V06.20).
    int32_t version() const { return _version; }

    // Whether any entry is encrypted: the package then needs its password.
    bool isEncrypted() const { return _encrypted; }
    // The password for encrypted entries: wide text as UTF-8, a fixed-ASCII
    // string as its bytes. The held copy is wiped when replaced. A password
    // the writer could not save again (more than 1023 bytes) raises
    // KVXInvalidArgumentException "Password too long: at most 1023 bytes".
    void setPassword(const KVXCore::KVXString& password);
    static void CheckPasswordLength(const KVXCore::KVXString& password);
    // Proves the password on the manifest: KVXIOException "Password required"
    // or "Wrong password" ("Damaged archive entry" when the manifest cannot be
    // read but the password fits the other entries). A password beyond the
    // Basic Multilingual Plane is also tried in the form older writers keyed
    // with. Does nothing for a package without encryption.
    void checkPassword();

    // Parses "manifest.xml" into the callback (normally a KVXManifest);
    // KVXDoesNotExistException "The package has no manifest" when absent.
    // Exceptions of the callback and the parser pass through.
    void readManifest(KVXToolkit::KVXXMLCallback& callback);

    // A new stream over the entry of exactly that name, whose available count
    // is the number of bytes left; null when there is no such entry. The
    // stream may outlive the reader.
    KVXCore::KVXInputStream* extract(const KVXCore::KVXString& href, bool flag) override;
    KVXCore::KVXInputStream* extractStored(const KVXCore::KVXString& href, const KVXCore::KVXString& password,
                                            KVXCore::tZipStoredEntry& stored) override;
    bool hasEntry(const KVXCore::KVXString& href) const;
    // The available count a new stream over the entry of exactly that name
    // would start with (and the same failures); false when there is no such
    // entry. Answered from the directory where the stream would not open.
    bool entrySize(const KVXCore::KVXString& href, uint64_t& size);
    // The entry names in archive order.
    std::vector<KVXCore::KVXString> entryNames() const;

private:
    HostPackageReader(const KVXCore::KVXString& path, int32_t version, std::unique_ptr<HostZipArchive> archive);
    bool _readsWhole(uint64_t index);

    KVXCore::KVXString _path;
    int32_t _version;
    std::unique_ptr<HostZipArchive> _archive;
    bool _encrypted;
    // The password as given, and as older writers keyed it when that differs.
    std::string _givenForm;
    std::string _olderForm;
};

} // namespace KVXHost

#endif
