/*
 * Holds a view's id, label, hidden flag and choice of property set or schema, and reads and writes
 * them as a View element. Parsing goes through the setters, so their refusal of empty ids holds
 * for documents too. Serialization writes the view's own attributes and then passes on to its
 * property references and nodes; outside the presentation document it only passes on.
 */
#include "kvx/presentation/ContentPresentationView.h"

#include "kvx/package/writer/XMLSerializer.h"

#include "kvxcore/base/Exception.h"

#include <cstring>

namespace KVXToolkit {

using KVXCore::KVXString;

KVXContentPresentationView::KVXContentPresentationView(const KVXString& label, const KVXString& id)
    : KVXXMLSerializable(KVXString()),
      _id(id),
      _label(label),
      _useDefaultPropertyIfMissing(false),
      _hidden(false),
      _container(nullptr)
{
}

KVXContentPresentationView::~KVXContentPresentationView()
{
    // Observers are told first, then the container lets go of the view, so it keeps no pointer to
    // a deleted one.
    _notifyDelete();
    if (_container)
        _container->_release(this);
}

void KVXContentPresentationView::setID(const KVXString& id)
{
    // Only the constructor accepts an empty id; such a view is given one in serializeXML.
    if (id.isEmpty())
        KVX_THROW(KVXCore::KVXInvalidArgumentException,
                  u"A null id cannot be assigned to a content presentation view",
                  "KVXToolkit::KVXContentPresentationView::setID");
    KVXPresentationReplaceId(this, _id, id);
}

const KVXString& KVXContentPresentationView::id() const
{
    return _id;
}

void KVXContentPresentationView::setLabel(const KVXString& label)
{
    _label = label;
}

const KVXString& KVXContentPresentationView::label() const
{
    return _label;
}

void KVXContentPresentationView::setPropertySetID(const KVXString& setId, bool useDefaultPropertyIfMissing)
{
    if (setId.isEmpty())
        KVX_THROW(KVXCore::KVXInvalidArgumentException, u"Property Set ID cannot be NULL",
                  "KVXToolkit::KVXContentPresentationView::setPropertySetID");
    _setId = setId;
    // Each of the two setters clears the other's id, so a view refers to a set or a schema but not
    // both, and the flag belongs to whichever was set last.
    _schemaId.clear();
    _useDefaultPropertyIfMissing = useDefaultPropertyIfMissing;
}

const KVXString& KVXContentPresentationView::propertySetID() const
{
    return _setId;
}

void KVXContentPresentationView::setPropertySchemaID(const KVXString& schemaId, bool useDefaultPropertyIfMissing)
{
    if (schemaId.isEmpty())
        KVX_THROW(KVXCore::KVXInvalidArgumentException, u"Property Schema ID cannot be NULL",
                  "KVXToolkit::KVXContentPresentationView::setPropertySchemaID");
    _schemaId = schemaId;
    _setId.clear();
    _useDefaultPropertyIfMissing = useDefaultPropertyIfMissing;
}

const KVXString& KVXContentPresentationView::propertySchemaID() const
{
    return _schemaId;
}

bool KVXContentPresentationView::useDefaultPropertyIfMissing() const
{
    return _useDefaultPropertyIfMissing;
}

void KVXContentPresentationView::setHidden(bool hidden)
{
    _hidden = hidden;
}

bool KVXContentPresentationView::hidden() const
{
    return _hidden;
}

KVXContentPresentationViewContainer* KVXContentPresentationView::getContainer() const
{
    return _container;
}

void KVXContentPresentationView::parseAttributeList(KVXXMLAttributes attributes)
{
    KVXXMLRequireAttributes(attributes, "KVXToolkit::KVXContentPresentationView::parseAttributeList");
    enum { kId, kLabel, kHidden, kUseDefault, kSetId, kSchemaId, kCount };
    static const char* const names[kCount] = {"id",     "label",   "hidden", "useDefaultPropertyIfMissing",
                                              "setId", "schemaId"};
    bool present[kCount] = {};
    // The flag and the two ids are collected here and applied after the walk, since the flag may
    // come after the id it belongs to. present tells a missing flag from one written as "false".
    bool useDefault = false;
    KVXString setId, schemaId;
    KVXXMLReadAttributes(attributes, 0, names, kCount, [&](size_t k, const char* value) {
        present[k] = true;
        switch (k) {
        case kId:
            setID(KVXString(value));
            break;
        case kLabel:
            setLabel(KVXString(value));
            break;
        case kHidden:
            // Only the exact text "true" counts; "1" or "TRUE" gives false.
            setHidden(std::strcmp(value, "true") == 0);
            break;
        case kUseDefault:
            useDefault = std::strcmp(value, "true") == 0;
            break;
        case kSetId:
            setId = value;
            break;
        default:
            schemaId = value;
            break;
        }
    });
    // Without the flag a set id defaults to using the default property, a schema id not.
    if (present[kSetId])
        setPropertySetID(setId, present[kUseDefault] ? useDefault : true);
    // Applied last, so the schema wins when both ids are given: setId="a" with schemaId="b" and no
    // flag ends with an empty set id, schema id "b" and the flag false.
    if (present[kSchemaId])
        setPropertySchemaID(schemaId, present[kUseDefault] ? useDefault : false);
}

void KVXContentPresentationView::serializeXML(KVXXMLSerializer& serializer, uint32_t flags)
{
    // No View element is written in this case, but the call must still reach the nodes, because
    // reference nodes register their contents in the descriptor pass.
    if (!(flags & kKVXXMLPresentation)) {
        KVXPropertyReferenceContainer::containerSerializer().serializeXML(serializer, flags);
        KVXContentPresentationNodeContainer::containerSerializer().serializeXML(serializer, flags);
        return;
    }
    serializer.startElement(u"View");
    // The new id is kept in the view, so a second write gives the same id.
    if (_id.isEmpty())
        setID(serializer.newObjectId(true));
    serializer.addAttribute(u"id", _id);
    serializer.addAttribute(u"label", _label);
    serializer.addAttribute(u"setId", _setId);
    serializer.addAttribute(u"schemaId", _schemaId);
    // Written even when false, because the default on reading depends on the kind of id: a set id
    // without this attribute would come back as true. With neither id the flag has nothing to
    // apply to.
    if (!_setId.isEmpty() || !_schemaId.isEmpty())
        serializer.addAttribute(u"useDefaultPropertyIfMissing",
                                KVXString(_useDefaultPropertyIfMissing ? u"true" : u"false"));
    if (_hidden)
        serializer.addAttribute(u"hidden", KVXString(u"true"));
    KVXPropertyReferenceContainer::containerSerializer().serializeXML(serializer, flags);
    KVXContentPresentationNodeContainer::containerSerializer().serializeXML(serializer, flags);
    serializer.endElement();
}

} // namespace KVXToolkit
