#ifndef KVXHOST_DOCUMENT_H
#define KVXHOST_DOCUMENT_H

#include "kvxapp/Document.h"
#include "kvxapp/GlobalSection.h"
#include "kvxapp/MessageDispatcher.h"
#include "kvxapp/Section.h"

#include <memory>
#include <unordered_map>
#include <vector>

namespace KVXToolkit {
class KVXGlobalSection;
class KVXResource;
class KVXManifest;
class KVXSection;
} // namespace KVXToolkit

namespace KVXHost {

class HostPackageReader;

// The host's application object of a global section; it takes the toolkit
// section over.
class HostGlobalSection : public KVXApplicationFramework::KVXAppGlobalSection {
public:
    explicit HostGlobalSection(KVXToolkit::KVXGlobalSection* section);
};

// The host's document: loads a package through the host's package reader and
// tells its sections about every step while it does. Its sections are host
// sections (QvSection) and, with its global sections, belong to it.
class HostDocument : public KVXApplicationFramework::KVXAppDocument,
                     public KVXApplicationFramework::KVXAppMessageDispatcher {
public:
    // How often a wrong password may be answered before the load gives up.
    static constexpr int kPasswordAttempts = 3;

    HostDocument();
    ~HostDocument() override;

    // Opens the package and loads it. Raises (KVXIOException "Password
    // required" when no password was given for a protected package, "Wrong
    // password", or what the reader raises) and then holds nothing. Returns
    // false, again holding nothing, when a listener stopped a loading step.
    bool load(const KVXCore::KVXString& path);

    bool isLoaded() const { return _loaded; }
    HostPackageReader* reader() const { return _reader.get(); }
    // The password the package was opened with (empty for none).
    const KVXCore::KVXString& password() const { return _password; }
    // The section's resources in the order of their hrefs, one for each href
    // (the one the section finds by it): the order of its index by href,
    // without making the section keep that index.
    static std::vector<KVXToolkit::KVXResource*> ResourcesInOrder(KVXToolkit::KVXSection& section);
    // The same, taken from what the load worked out when that still holds.
    std::vector<KVXToolkit::KVXResource*> resourcesInOrder(KVXToolkit::KVXSection& section) const;

private:
    // A section's order as the load found it, with the resources' stamp
    // then; kept for sections of many resources, each with its own href.
    struct _KeptOrder {
        uint64_t stamp;
        std::vector<KVXToolkit::KVXResource*> resources;
    };
    static std::vector<KVXToolkit::KVXResource*> _inOrder(KVXToolkit::KVXSection& section, bool& oneEach);

    void _unlock();
    void _readGlobalDescriptors();
    bool _loadSections();
    void _orderByPlotOrder();
    // oneByOne: each loaded section's registrations leave the dispatcher;
    // without, they are gone already.
    void _clear(bool oneByOne = true);
    static bool _goesOn(KVXApplicationFramework::KVXAppMessage::Response* response);
    // With a section, for that section and the document's own listeners only.
    bool _send(KVXApplicationFramework::KVXAppMessage* message, const KVXToolkit::KVXSection* section = nullptr);

    std::unique_ptr<HostPackageReader> _reader;
    std::unique_ptr<KVXToolkit::KVXManifest> _manifest;
    KVXCore::KVXString _password;
    std::unordered_map<const KVXToolkit::KVXSection*, _KeptOrder> _keptOrders;
    bool _loaded;
};

} // namespace KVXHost

#endif
