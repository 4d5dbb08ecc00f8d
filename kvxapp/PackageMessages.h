#ifndef KVXAPP_PACKAGEMESSAGES_H
#define KVXAPP_PACKAGEMESSAGES_H

#include "kvxapp/Message.h"
#include "kvxcore/strings/String.h"

#include <utility>

namespace KVXToolkit {
class KVXManifest;
class KVXSection;
class KVXResource;
class KVXSectionDescriptorReader;
} // namespace KVXToolkit

namespace KVXApplicationFramework {

class KVXAppSection;

// The messages the host's document sends while it loads a package, and those
// each application section adds about its own descriptor and readiness.

class KVXAppManifestAvailableMessage : public KVXAppMessage {
    KVX_APP_MESSAGE_TYPE(KVXAppManifestAvailableMessage)
    KVX_APP_MESSAGE_HANDLER(KVXAppManifestAvailableMessage)
};

class KVXAppManifestReadyMessage : public KVXAppMessage {
    KVX_APP_MESSAGE_TYPE(KVXAppManifestReadyMessage)
    KVX_APP_MESSAGE_HANDLER(KVXAppManifestReadyMessage)
public:
    explicit KVXAppManifestReadyMessage(KVXToolkit::KVXManifest* manifest) : _manifest(manifest) {}
    KVXToolkit::KVXManifest* manifest() const { return _manifest; }

private:
    KVXToolkit::KVXManifest* _manifest;
};

class KVXAppDocumentReadyMessage : public KVXAppMessage {
    KVX_APP_MESSAGE_TYPE(KVXAppDocumentReadyMessage)
    KVX_APP_MESSAGE_HANDLER(KVXAppDocumentReadyMessage)
};

class KVXAppResourceFoundMessage : public KVXAppMessage {
    KVX_APP_MESSAGE_TYPE(KVXAppResourceFoundMessage)
    KVX_APP_MESSAGE_HANDLER(KVXAppResourceFoundMessage)
public:
    explicit KVXAppResourceFoundMessage(KVXToolkit::KVXSection* section) : _section(section) {}
    KVXToolkit::KVXSection* section() const { return _section; }

private:
    KVXToolkit::KVXSection* _section;
};

class KVXAppResourceAvailableMessage : public KVXAppMessage {
    KVX_APP_MESSAGE_TYPE(KVXAppResourceAvailableMessage)
    KVX_APP_MESSAGE_HANDLER(KVXAppResourceAvailableMessage)
public:
    class Response : public KVXAppMessage::Response {
    public:
        explicit Response(bool available) : _available(available) {}
        uint64_t type() const override { return KVXAppResourceAvailableMessage::classType(); }
        virtual bool available() const { return _available; }
        virtual void setAvailable(bool available) { _available = available; }

    private:
        bool _available;
    };

    // hrefHash is the hash the href's resource kept for it (KVXResource::
    // hrefHash), or 0: a hearer that knows it need not hash the href again.
    KVXAppResourceAvailableMessage(KVXToolkit::KVXSection* section, const KVXCore::KVXString& href,
                                   uint32_t hrefHash = 0)
        : _section(section), _href(_CopyOf(href)), _hrefHash(hrefHash)
    {
    }
    ~KVXAppResourceAvailableMessage() override { _KeepSpare(_href); }
    KVXToolkit::KVXSection* section() const { return _section; }
    const KVXCore::KVXString& href() const { return _href; }
    uint32_t hrefHash() const { return _hrefHash; }

private:
    // A load sends one of these for every resource, each gone before the
    // next is made: an href too long to sit inline is copied into the heap
    // block the one before left behind, in place of a block of its own.
    static constexpr uint32_t kSpareUnits = 64;
    static KVXCore::KVXString& _Spare()
    {
        static thread_local KVXCore::KVXString spare;
        return spare;
    }
    static KVXCore::KVXString _CopyOf(const KVXCore::KVXString& href)
    {
        if (!href.onHeap() || href.chars() >= kSpareUnits)
            return href;
        KVXCore::KVXString copy(std::move(_Spare()));
        copy = href;
        return copy;
    }
    static void _KeepSpare(KVXCore::KVXString& href) noexcept
    {
        KVXCore::KVXString& spare = _Spare();
        if (href.onHeap() && href.capacity() != 0 && href.capacity() <= kSpareUnits && spare.capacity() == 0)
            spare = std::move(href);
    }

    KVXToolkit::KVXSection* _section;
    KVXCore::KVXString _href;
    uint32_t _hrefHash;
};

class KVXAppResourceReadyMessage : public KVXAppMessage {
    KVX_APP_MESSAGE_TYPE(KVXAppResourceReadyMessage)
    KVX_APP_MESSAGE_HANDLER(KVXAppResourceReadyMessage)
public:
    class Response : public KVXAppMessage::Response {
    public:
        uint64_t type() const override { return KVXAppResourceReadyMessage::classType(); }
    };

    KVXAppResourceReadyMessage(KVXToolkit::KVXSection* section, KVXToolkit::KVXResource* resource)
        : _section(section), _resource(resource)
    {
    }
    KVXToolkit::KVXSection* section() const { return _section; }
    KVXToolkit::KVXResource* resource() const { return _resource; }

private:
    KVXToolkit::KVXSection* _section;
    KVXToolkit::KVXResource* _resource;
};

class KVXAppSectionDescriptorAvailableMessage : public KVXAppMessage {
    KVX_APP_MESSAGE_TYPE(KVXAppSectionDescriptorAvailableMessage)
public:
    // A listener's answer may name the reader through which the descriptor is read.
    class Response : public KVXAppMessage::Response {
    public:
        uint64_t type() const override { return KVXAppSectionDescriptorAvailableMessage::classType(); }
        virtual KVXToolkit::KVXSectionDescriptorReader* reader() const { return nullptr; }
    };

    KVXAppSectionDescriptorAvailableMessage(KVXToolkit::KVXSection* section, KVXToolkit::KVXResource* descriptor)
        : _section(section), _descriptor(descriptor)
    {
    }
    KVXToolkit::KVXSection* section() const { return _section; }
    KVXToolkit::KVXResource* descriptor() const { return _descriptor; }

private:
    KVXToolkit::KVXSection* _section;
    KVXToolkit::KVXResource* _descriptor;
};

class KVXAppSectionReadyMessage : public KVXAppMessage {
    KVX_APP_MESSAGE_TYPE(KVXAppSectionReadyMessage)
public:
    explicit KVXAppSectionReadyMessage(KVXAppSection* section) : _section(section) {}
    KVXAppSection* section() const { return _section; }

private:
    KVXAppSection* _section;
};

// Sent by the host's document for a password-protected package.
class KVXAppPackageEncryptedMessage : public KVXAppMessage {
    KVX_APP_MESSAGE_TYPE(KVXAppPackageEncryptedMessage)
    KVX_APP_MESSAGE_HANDLER(KVXAppPackageEncryptedMessage)
public:
    // Status 1: no password was given; status 2: try this password.
    class Response : public KVXAppMessage::Response {
    public:
        explicit Response(const KVXCore::KVXString& password) : _password(password) {}
        uint64_t type() const override { return KVXAppPackageEncryptedMessage::classType(); }
        virtual KVXCore::KVXString password() const { return _password; }

    private:
        KVXCore::KVXString _password;
    };
};

} // namespace KVXApplicationFramework

#endif
