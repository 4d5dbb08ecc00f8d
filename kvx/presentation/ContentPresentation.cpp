/*
 * Holds the id and label of a presentation, reads them from XML attributes and writes them back
 * around its views. The container base writes the views, inside a "Presentation" element in the
 * presentation form and directly in any other. The link to the holding container is set from
 * outside and used again on destruction.
 */
#include "kvx/presentation/ContentPresentation.h"

#include "kvx/package/writer/XMLSerializer.h"

#include "kvxcore/base/Exception.h"

namespace KVXToolkit {

using KVXCore::KVXString;

// An empty id is accepted here, though setID refuses one; it means that none has been assigned
// yet.
KVXContentPresentation::KVXContentPresentation(const KVXString& label, const KVXString& id)
    : KVXXMLSerializable(KVXString()), _id(id), _label(label), _container(nullptr)
{
}

KVXContentPresentation::~KVXContentPresentation()
{
    // The container would otherwise keep a pointer to a deleted object.
    if (_container)
        _container->_release(this);
}

void KVXContentPresentation::setID(const KVXString& id)
{
    if (id.isEmpty())
        KVX_THROW(KVXCore::KVXInvalidArgumentException, u"A null id cannot be assigned to a content presentation",
                  "KVXToolkit::KVXContentPresentation::setID");
    KVXPresentationReplaceId(this, _id, id);
}

const KVXString& KVXContentPresentation::id() const
{
    return _id;
}

void KVXContentPresentation::setLabel(const KVXString& label)
{
    _label = label;
}

const KVXString& KVXContentPresentation::label() const
{
    return _label;
}

KVXContentPresentationContainer* KVXContentPresentation::getContainer() const
{
    return _container;
}

void KVXContentPresentation::parseAttributeList(KVXXMLAttributes attributes)
{
    KVXXMLRequireAttributes(attributes, "KVXToolkit::KVXContentPresentation::parseAttributeList");
    static const char* const names[] = {"id", "label"};
    // k is the position in names: 0 is the id, 1 the label. An empty id value raises, through
    // setID.
    KVXXMLReadAttributes(attributes, 0, names, 2, [&](size_t k, const char* value) {
        if (k == 0)
            setID(KVXString(value));
        else
            setLabel(KVXString(value));
    });
}

void KVXContentPresentation::serializeXML(KVXXMLSerializer& serializer, uint32_t flags)
{
    if (!(flags & kKVXXMLPresentation)) {
        containerSerializer().serializeXML(serializer, flags);
        return;
    }
    serializer.startElement(u"Presentation");
    // Has to come before the id attribute is written.
    if (_id.isEmpty())
        setID(serializer.newObjectId(true));
    serializer.addAttribute(u"id", _id);
    serializer.addAttribute(u"label", _label);
    containerSerializer().serializeXML(serializer, flags);
    serializer.endElement();
}

} // namespace KVXToolkit
