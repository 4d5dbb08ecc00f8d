/*
 * Records the changes made to a 3D view as an ordered list, writes the node to XML and replays the
 * list onto another scene. A change arrives through notify, or as a copy through
 * insertSceneChanges, and both end in _record, which decides whether an instance must be closed or
 * reopened first. Those extra bracket changes are sent through the observer path, so they re-enter
 * _record before the change that caused them is appended. The open flag, the current id and the
 * interrupted id are the state that these steps share, and the list order is what
 * getModelSceneChanges relies on.
 */
#include "kvx/presentation/ContentPresentationModelViewNode.h"

#include "kvx/package/writer/XMLSerializer.h"

#include "kvxcore/base/Exception.h"
#include "kvxcore/base/Pointer.h"

#include <memory>
#include <new>

namespace KVXToolkit {

using KVXCore::KVXString;

namespace {

const char kPreProcess[] = "KVXToolkit::KVXContentPresentationModelViewNode::_preProcessHandler";
const size_t kFirstChanges = 8;

// A change's copy with the change's user attributes.
KVXModelSceneChangeHandler* copyWithUserAttributes(const KVXModelSceneChangeHandler& change, const char* function)
{
    std::unique_ptr<KVXModelSceneChangeHandler> copy(change.copy());
    if (!copy)
        KVX_THROW(KVXCore::KVXMemoryException, u"Failed to allocate handler", function);
    KVXCore::KVXPointer<KVXCore::KVXVectorIterator<KVXModelSceneChangeHandler::UserAttribute*>> attributes(
        change.getUserAttributes());
    if (!attributes)
        KVX_THROW(KVXCore::KVXMemoryException, u"Failed to allocate iterator", function);
    // copy() alone does not bring the user attributes along, so they are added one by one. The
    // copy stays in its unique_ptr until the last is added, and a failure on the way deletes it.
    for (; attributes->valid(); attributes->next()) {
        const KVXModelSceneChangeHandler::UserAttribute* attribute = attributes->get();
        copy->addUserAttribute(attribute->name, attribute->value, attribute->prefix);
    }
    return copy.release();
}

} // namespace

KVXContentPresentationModelViewNode::KVXContentPresentationModelViewNode(const KVXString& label, const KVXString& id)
    : KVXContentPresentationReferenceNode(label, id), _resetFlags(0), _instanceInterrupted(false)
{
}

KVXContentPresentationModelViewNode::~KVXContentPresentationModelViewNode() = default;

int32_t KVXContentPresentationModelViewNode::getResetFlags() const
{
    return _resetFlags;
}

void KVXContentPresentationModelViewNode::setResetFlags(int32_t flags)
{
    _resetFlags = flags;
}

const KVXXMLNamespace& KVXContentPresentationModelViewNode::addNamespace(const KVXString& prefix, const KVXString& uri)
{
    return _namespaces.add(prefix, uri, "KVXToolkit::KVXContentPresentationModelViewNode::addNamespace");
}

void KVXContentPresentationModelViewNode::parseAttributeList(KVXXMLAttributes attributes)
{
    KVXContentPresentationReferenceNode::parseAttributeList(attributes);
    static const char* const names[] = {"resetFlags"};
    KVXXMLReadAttributes(attributes, 0, names, 1, [this](size_t, const char* value) {
        int32_t flags = 0;
        KVXXMLParseIntegers(value, &flags, 1);
        setResetFlags(flags);
    });
    // Goes through the virtual addNamespace, so that an override sees the declarations that are
    // read as well as those added by call.
    _namespaces.read(attributes, [this](const KVXString& prefix, const KVXString& uri) { addNamespace(prefix, uri); });
}

void KVXContentPresentationModelViewNode::serializeXML(KVXXMLSerializer& serializer, uint32_t flags)
{
    if (!(flags & kKVXXMLPresentation)) {
        KVXContentPresentationReferenceNode::serializeXML(serializer, flags);
        return;
    }
    // A caller that has already started the element passes kKVXXMLElementStarted; this method then
    // adds its attributes and content to that element and leaves ending it to the caller.
    const bool open = !(flags & kKVXXMLElementStarted);
    if (open)
        serializer.startElement(u"ModelViewNode");
    // Namespaces and resetFlags go before the base call, because that call also writes child
    // nodes, and an XML element takes no attributes once its content has begun.
    _namespaces.serialize(serializer);
    if (_resetFlags != 0)
        serializer.addAttribute(u"resetFlags", int(_resetFlags));
    // The flag is set here in either case, so the reference node does not start a second element.
    KVXContentPresentationReferenceNode::serializeXML(serializer, flags | kKVXXMLElementStarted);
    // Read back into the node, so written with it.
    _serializePropertyReferenceURIs(serializer);
    // The flag is cleared again, so the scene starts an element of its own inside this one.
    KVXModelScene::serializeXML(serializer, flags & ~uint32_t(kKVXXMLElementStarted));
    if (open)
        serializer.endElement();
}

void KVXContentPresentationModelViewNode::notify(BBaseOpcodeHandler* handler, int)
{
    KVXModelSceneChangeHandler* change = KVXModelSceneChanges::ChangeOf(handler);
    if (!change)
        KVX_THROW(KVXCore::KVXTypeMismatchException, u"Bad handler observed - this handler cannot modify the scene.",
                  "KVXToolkit::KVXContentPresentationModelViewNode::notify");
    // Both pointers refer to the same object; passing the handler along spares _record the cast
    // back.
    _record(change, handler);
}

void KVXContentPresentationModelViewNode::_queueInstance(const KVXString& id, const char* function)
{
    // An empty id makes a closing change, any other id an opening one.
    std::unique_ptr<_Y3DInstance> change(id.isEmpty() ? _NewChange<_Y3DInstance>(function)
                                                      : _NewChange<_Y3DInstance>(function, id));
    // The notification leads back into _record. The nesting stops there: a close is queued only
    // while an instance is open and a reopening only while none is, and neither case queues
    // anything further.
    change->SetObserver(this);
    change->NotifyObserver(0);
    // The list holds the change now. Had _record thrown, the unique_ptr would still own it and
    // delete it.
    change.release();
}

// Example: open A, visibility, camera, transparency is stored as open A, visibility, close,
// camera, open A, transparency. The camera closes A and saves its id, and the transparency change
// finds the interruption and opens A again.
void KVXContentPresentationModelViewNode::_record(KVXModelSceneChangeHandler* change, BBaseOpcodeHandler* handler)
{
    bool opens = false, closes = false;
    if (const _Y3DInstance* instance = KVXModelSceneChanges::InstanceOf(change)) {
        // Opening B while A is open stores open A, close, open B.
        if (!instance->getId().isEmpty()) {
            // Brackets never nest: an open one closes first.
            if (_instanceOpen)
                _queueInstance(KVXString(), kPreProcess);
            opens = true;
        } else if (!_instanceOpen) {
            KVX_THROW(KVXCore::KVXIllegalStateException, u"There is no open instance to close",
                      "KVXToolkit::KVXContentPresentationModelViewNode::notify");
        } else {
            closes = true;
        }
    } else if (!change->needsInstance()) {
        // Changes of the whole scene are recorded outside every instance.
        if (_instanceOpen) {
            // Both values are saved before the close is queued. A second scene change in a row
            // finds no instance open and leaves the saved id as it is.
            _instanceInterrupted = true;
            _interruptedInstanceId = _currentInstanceId;
            _queueInstance(KVXString(), kPreProcess);
        }
    } else if (_instanceInterrupted) {
        // Cleared before the reopening is queued. If another instance was opened since the
        // interruption, the flag is just dropped and the change goes into that one.
        _instanceInterrupted = false;
        // The instance a scene change closed is opened again for it.
        if (!_instanceOpen)
            _queueInstance(_interruptedInstanceId, kPreProcess);
    } else if (!_instanceOpen) {
        KVX_THROW(KVXCore::KVXIllegalStateException, u"There is no currently instance to receive this change",
                  "KVXToolkit::KVXContentPresentationModelViewNode::notify");
    }
    try {
        // A saved view holds a handful of changes: room for them at once,
        // not four growths on the way.
        if (_changes.capacity() == 0)
            _changes.reserve(kFirstChanges);
        _changes.push_back(change);
    } catch (const std::bad_alloc&) {
        KVX_THROW(KVXCore::KVXMemoryException, u"Failed to allocate handler", kPreProcess);
    }
    // The bracket state follows the append, so a change that could not be stored leaves it as it
    // was.
    if (opens) {
        _currentInstanceId = static_cast<const _Y3DInstance*>(change)->getId();
        _instanceOpen = true;
    } else if (closes) {
        _instanceOpen = false;
    }
    // Recorded once: a second notify of the same change cannot record it again.
    if (!handler)
        handler = dynamic_cast<BBaseOpcodeHandler*>(change);
    // A change that is no opcode handler has no observer to clear.
    if (handler)
        handler->SetObserver(nullptr);
}

void KVXContentPresentationModelViewNode::insertSceneChanges(KVXContentPresentationModelViewNode* other)
{
    static const char* const kFunction = "KVXToolkit::KVXContentPresentationModelViewNode::insertSceneChanges";
    if (!other)
        KVX_THROW(KVXCore::KVXInvalidArgumentException, u"A model-view node must be provided", kFunction);
    // Flags 1 here and 4 there give 5.
    _resetFlags |= other->_resetFlags;
    // Has to precede the count below: when the other node is this one, the closing change is among
    // those copied. Open A and visibility become three entries with the close, and six after the
    // loop.
    if (_instanceOpen)
        _queueInstance(KVXString(), kFunction);
    // By index over the count at the start: the other node may be this one.
    const size_t count = other->_changes.size();
    for (size_t i = 0; i < count; ++i) {
        std::unique_ptr<KVXModelSceneChangeHandler> copy(other->_changes[i]->copy());
        if (!copy)
            KVX_THROW(KVXCore::KVXMemoryException, u"Failed to allocate handler", kFunction);
        // Released only after _record returns, so a refused copy is deleted. An instance the other
        // node left open stays open here too.
        _record(copy.get(), nullptr);
        copy.release();
    }
}

void KVXContentPresentationModelViewNode::getModelSceneChanges(KVXModelScene* target)
{
    static const char* const kFunction = "KVXToolkit::KVXContentPresentationModelViewNode::getModelSceneChanges";
    if (!target)
        KVX_THROW(KVXCore::KVXInvalidArgumentException, u"A target model scene must be provided", kFunction);
    target->open();
    // By index over the count at the start: the target may be this node.
    const size_t count = _changes.size();
    for (size_t i = 0; i < count; ++i) {
        // The pointer is taken from the list first, since replaying onto this same node appends to
        // that list and may move its storage.
        KVXModelSceneChangeHandler* change = _changes[i];
        if (const auto* camera = dynamic_cast<const _Y3DCamera*>(change)) {
            target->setCamera(*camera, camera->getSmoothTransition());
        } else if (const auto* instance = dynamic_cast<const _Y3DInstance*>(change)) {
            // A closing entry, the one with an empty id, is passed over; only openings are
            // replayed.
            if (!instance->getId().isEmpty())
                target->setCurrentInstanceID(instance->getId());
        } else if (const auto* lock = dynamic_cast<const _Y3DAttributeLock*>(change)) {
            if (lock->isLocked())
                target->lockAttribute(lock->getAttribute());
            else
                target->unlockAttribute(lock->getAttribute());
        } else if (const auto* options = dynamic_cast<const _Y3DInstanceOptions*>(change)) {
            if (options->getVisibility() >= 0)
                target->setVisibility(options->getVisibility() == 1);
            if (options->getTransparency() >= 0)
                target->setTransparency(options->getTransparency() == 1);
            if (options->getGeometricVariationIndex() >= 0)
                target->setGeometricVariationIndex(options->getGeometricVariationIndex());
        } else if (const auto* mode = dynamic_cast<const _Y3DDisplayMode*>(change)) {
            target->setDisplayMode(mode->getMode());
        } else if (dynamic_cast<const _Y3DXMLPseudoHandler*>(change)) {
            // Tested ahead of the general opcode branch, so that such a handler is refused and not
            // copied.
            KVX_THROW(KVXCore::KVXTypeMismatchException,
                      u"An unknown specialized handler class made it's way onto the change stack.", kFunction);
        } else if (dynamic_cast<const BBaseOpcodeHandler*>(change)) {
            // A copy of its own for the target, which owns what it is notified.
            std::unique_ptr<KVXModelSceneChangeHandler> copy(copyWithUserAttributes(*change, kFunction));
            BBaseOpcodeHandler* handler = dynamic_cast<BBaseOpcodeHandler*>(copy.get());
            BaseOpcodeHandlerObserver* observer = target;
            // _record clears the observer of a stored change, so the copy is given the target as
            // its own.
            handler->SetObserver(observer);
            observer->notify(handler, 0);
            // Ownership passes only once notify has returned; if the target throws, the copy is
            // deleted here.
            copy.release();
        } else {
            KVX_THROW(KVXCore::KVXTypeMismatchException,
                      u"An unknown handler class made it's way onto the change stack.", kFunction);
        }
    }
    target->close();
}

} // namespace KVXToolkit
