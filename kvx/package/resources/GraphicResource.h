#ifndef KVX_PACKAGE_GRAPHICRESOURCE_H
#define KVX_PACKAGE_GRAPHICRESOURCE_H

#include "kvx/package/resources/Resource.h"

namespace KVXToolkit {

// A graphics stream or picture of a section: where and how it is drawn.
class KVXGraphicResource : public KVXResource {
public:
    enum Orientation : int32_t { kNone = 0, kAlwaysInSync = 1, kAlwaysDifferent = 2, kDecoupled = 3 };

    explicit KVXGraphicResource(KVXPackageReader* reader);
    // The href stays empty.
    KVXGraphicResource(const KVXCore::KVXString& title, const KVXCore::KVXString& role,
                       const KVXCore::KVXString& mimeType, const KVXCore::KVXString& author,
                       const KVXCore::KVXString& description, const KVXCore::KVXString& creationTime,
                       const KVXCore::KVXString& modificationTime);
    ~KVXGraphicResource() override;

    using KVXResource::parseAttributeList;
    void parseAttributeList(KVXXMLAttributes attributes) override;
    void serializeXML(KVXXMLSerializer& serializer, uint32_t flags) override;

    // The arrays (16, 4 and 4 values) are copied when given and kept when
    // null; the scalars are always stored.
    void setGraphicAttributes(const double* transform, const double* extents, const double* clip, bool show,
                              int32_t zOrder, int32_t effectiveResolution, int32_t orientation);

    bool show() const { return _show; }
    int32_t zOrder() const { return _zOrder; }
    const double* clip() const { return _clip; }
    const double* extents() const { return _extents; }
    // Row after row.
    const double* transform() const { return _transform; }
    int32_t effectiveResolution() const { return _effectiveResolution; }
    const KVXCore::KVXString& author() const { return _author; }
    const KVXCore::KVXString& description() const { return _description; }
    const KVXCore::KVXString& creationTime() const { return _creationTime; }
    const KVXCore::KVXString& modificationTime() const { return _modificationTime; }
    int32_t orientation() const { return _orientation; }

    void setAuthor(const KVXCore::KVXString& author) { _author = author; }
    void setDescription(const KVXCore::KVXString& description) { _description = description; }
    void setCreationTime(const KVXCore::KVXString& time) { _creationTime = time; }
    void setModificationTime(const KVXCore::KVXString& time) { _modificationTime = time; }

protected:
    // The descriptor form under the element name of the kind: the element
    // (unless a caller has started it), its attributes, its properties.
    void _serializeDescriptor(KVXXMLSerializer& serializer, uint32_t flags, const KVXCore::KVXWChar* element);
    // The attributes of the kind, onto the open element.
    virtual void _serializeAttributes(KVXXMLSerializer& serializer, uint32_t flags);

private:
    void _setDefaults();

    bool _show;
    int32_t _zOrder;
    double _clip[4];
    double _extents[4];
    double _transform[16];
    int32_t _effectiveResolution;
    KVXCore::KVXString _author;
    KVXCore::KVXString _description;
    KVXCore::KVXString _creationTime;
    KVXCore::KVXString _modificationTime;
    int32_t _orientation;
};

} // namespace KVXToolkit

#endif
