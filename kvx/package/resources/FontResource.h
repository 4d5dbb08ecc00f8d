/*
 * Declares the font resource: the base resource plus two names, a request number, an embedding
 * privilege and a character code. Values come from parsed attributes or from the setters, and go
 * out again through the XML writer.
 */
#ifndef KVX_PACKAGE_FONTRESOURCE_H
#define KVX_PACKAGE_FONTRESOURCE_H

#include "kvx/package/resources/Resource.h"

namespace KVXToolkit {

// A font embedded in a package.
class KVXFontResource : public KVXResource {
public:
    // The numbers are the in-memory form; XML carries a word for each.
    enum Privilege : int32_t { kPreviewPrint = 1, kEditable = 2, kInstallable = 3, kNoEmbedding = 4 };
    enum CharacterCode : int32_t { kUnicode = 1, kSymbol = 2, kGlyphIdx = 3 };

    explicit KVXFontResource(KVXPackageReader* reader);
    ~KVXFontResource() override;

    using KVXResource::parseAttributeList;
    void parseAttributeList(KVXXMLAttributes attributes) override;
    void serializeXML(KVXXMLSerializer& serializer, uint32_t flags) override;

    int32_t request() const { return _request; }
    int32_t privilege() const { return _privilege; }
    int32_t characterCode() const { return _characterCode; }
    const KVXCore::KVXString& logfontName() const { return _logfontName; }
    const KVXCore::KVXString& canonicalName() const { return _canonicalName; }

    void setRequest(int32_t request) { _request = request; }
    // Stored without a range check, so the getter returns whatever number was given, even one
    // outside the enum. The character code setter behaves alike.
    void setPrivilege(int32_t privilege) { _privilege = privilege; }
    void setCharacterCode(int32_t characterCode) { _characterCode = characterCode; }
    void setLogfontName(const KVXCore::KVXString& name) { _logfontName = name; }
    void setCanonicalName(const KVXCore::KVXString& name) { _canonicalName = name; }

private:
    int32_t _request;
    int32_t _privilege;
    int32_t _characterCode;
    KVXCore::KVXString _logfontName;
    KVXCore::KVXString _canonicalName;
};

} // namespace KVXToolkit

#endif
