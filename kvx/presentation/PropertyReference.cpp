/*
 * Holds what names one property to show and moves it between XML attributes and fields. Attributes
 * read from a document go through the same public setters that callers use, so both meet the same
 * checks, and the three setReference forms end in _setFields, which overwrites all five fields and
 * so keeps at most one qualifier filled. The id takes a separate path, because the container that
 * holds the reference looks elements up by it and has to hear of a change. Writing can itself
 * assign an id.
 */
#include "kvx/presentation/PropertyReference.h"

#include "kvx/presentation/utility/PresentationContainers.h"

#include "kvx/package/writer/XMLSerializer.h"

#include "kvxcore/base/Exception.h"

namespace KVXToolkit {

using KVXCore::KVXString;

namespace {

void requireName(const KVXString& name, const char* function)
{
    if (name.isEmpty())
        KVX_THROW(KVXCore::KVXInvalidArgumentException, u"A non-null property name must be provided", function);
}

} // namespace

KVXPropertyReference::KVXPropertyReference(const KVXString& id) : _id(id), _container(nullptr) {}

KVXPropertyReference::~KVXPropertyReference()
{
    // Observers hear of the deletion while the fields are still intact. Leaving the container also
    // has to happen in this body, since _release reads id() to find the index entry, and _id is
    // gone once the body ends. A container that deletes the reference itself clears the link
    // first, so then nothing is called back.
    _notifyDelete();
    if (_container)
        _container->_release(this);
}

void KVXPropertyReference::parseAttributeList(KVXXMLAttributes attributes)
{
    KVXXMLRequireAttributes(attributes, "KVXToolkit::KVXPropertyReference::parseAttributeList");
    enum { kId, kSetId, kSchemaId, kName, kCategory, kLabel, kCount };
    static const char* const names[kCount] = {"id", "setId", "schemaId", "name", "category", "label"};
    bool present[kCount] = {};
    KVXString values[kCount];
    // The id is stored during the walk, the rest afterwards, because the choice of form depends on
    // which attributes occur, in whatever order. An id read before a later check raises therefore
    // stays set.
    KVXXMLReadAttributes(attributes, 0, names, kCount, [&](size_t k, const char* value) {
        present[k] = true;
        if (k == kId)
            setID(KVXString(value));
        else
            values[k] = value;
    });
    // Presence decides, not content: setId="" with schemaId="s" raises for the empty set id
    // instead of falling through to the schema form. With both filled, the set id wins and the
    // schema id is dropped. An absent name arrives here empty and raises in each form.
    if (present[kSetId])
        setReferenceWithSetID(values[kSetId], values[kName], values[kCategory], values[kLabel]);
    else if (present[kSchemaId])
        setReferenceWithSchemaID(values[kSchemaId], values[kName], values[kCategory], values[kLabel]);
    else
        setReference(values[kName], values[kCategory], values[kLabel]);
}

void KVXPropertyReference::setID(const KVXString& id)
{
    // Changing to an id that another held reference has replaces nothing, unlike adding: both stay
    // in the container.
    KVXPresentationReplaceId(this, _id, id);
}

const KVXString& KVXPropertyReference::id() const
{
    return _id;
}

void KVXPropertyReference::setReference(const KVXString& name, const KVXString& category, const KVXString& label)
{
    requireName(name, "KVXToolkit::KVXPropertyReference::setReference");
    _setFields(KVXString(), KVXString(), name, category, label);
}

void KVXPropertyReference::setReferenceWithSetID(const KVXString& setId, const KVXString& name,
                                                 const KVXString& category, const KVXString& label)
{
    if (setId.isEmpty())
        KVX_THROW(KVXCore::KVXInvalidArgumentException, u"A non-null property set id must be provided",
                  "KVXToolkit::KVXPropertyReference::setReferenceWithSetID");
    requireName(name, "KVXToolkit::KVXPropertyReference::setReferenceWithSetID");
    _setFields(setId, KVXString(), name, category, label);
}

void KVXPropertyReference::setReferenceWithSchemaID(const KVXString& schemaId, const KVXString& name,
                                                    const KVXString& category, const KVXString& label)
{
    if (schemaId.isEmpty())
        KVX_THROW(KVXCore::KVXInvalidArgumentException, u"A non-null property schema id must be provided",
                  "KVXToolkit::KVXPropertyReference::setReferenceWithSchemaID");
    requireName(name, "KVXToolkit::KVXPropertyReference::setReferenceWithSchemaID");
    _setFields(KVXString(), schemaId, name, category, label);
}

void KVXPropertyReference::_setFields(const KVXString& setId, const KVXString& schemaId, const KVXString& name,
                                      const KVXString& category, const KVXString& label)
{
    // Copies first: the arguments may be this reference's own fields.
    KVXString newSetId(setId), newSchemaId(schemaId), newName(name), newCategory(category), newLabel(label);
    // A copy that fails throws above this point, with the former values untouched.
    _setId = std::move(newSetId);
    _schemaId = std::move(newSchemaId);
    _name = std::move(newName);
    _category = std::move(newCategory);
    _label = std::move(newLabel);
}

const KVXString& KVXPropertyReference::name() const
{
    return _name;
}

const KVXString& KVXPropertyReference::category() const
{
    return _category;
}

const KVXString& KVXPropertyReference::propertySetID() const
{
    return _setId;
}

const KVXString& KVXPropertyReference::propertySchemaID() const
{
    return _schemaId;
}

const KVXString& KVXPropertyReference::label() const
{
    return _label;
}

void KVXPropertyReference::serializeXML(KVXXMLSerializer& serializer, uint32_t flags)
{
    if (!(flags & kKVXXMLPresentation))
        return;
    const bool open = !(flags & kKVXXMLElementStarted);
    if (open)
        serializer.startElement(u"PropertyReference");
    // Going through setID rather than the field keeps the container's index right, and the new id
    // stays, so a second write gives the same one.
    if (_id.isEmpty())
        setID(serializer.newObjectId(true));
    serializer.addAttribute(u"id", _id);
    serializer.addAttribute(u"setId", _setId);
    serializer.addAttribute(u"schemaId", _schemaId);
    serializer.addAttribute(u"name", _name);
    serializer.addAttribute(u"category", _category);
    serializer.addAttribute(u"label", _label);
    if (open)
        serializer.endElement();
}

} // namespace KVXToolkit
