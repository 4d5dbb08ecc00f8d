#ifndef KVX_PRESENTATION_CONTENTPRESENTATIONMODELVIEWNODE_H
#define KVX_PRESENTATION_CONTENTPRESENTATIONMODELVIEWNODE_H

#include "kvx/presentation/ContentPresentationReferenceNode.h"
#include "kvx/presentation/ModelScene.h"
#include "kvx/presentation/utility/NamespaceDeclarations.h"

#include "kvxcore/strings/String.h"

#include <cstdint>

namespace KVXToolkit {

// A reference node that carries a saved 3D view: it is itself a model scene
// and the observer of that scene, so every change made through it is kept,
// in order, with the instance brackets balanced. It copies the changes of
// another node and replays its own onto any other model scene.
//
// The instance bookkeeping: a change of the whole scene (camera, display
// mode, cutting planes) is never recorded inside an instance, so an open
// instance is closed before it; an instance change that follows reopens
// the instance so closed. An instance change with no instance open and
// none so closed is refused.
class KVXContentPresentationModelViewNode : public KVXContentPresentationReferenceNode, public KVXModelScene {
public:
    explicit KVXContentPresentationModelViewNode(const KVXCore::KVXString& label = KVXCore::KVXString(),
                                                 const KVXCore::KVXString& id = KVXCore::KVXString());
    ~KVXContentPresentationModelViewNode() override;

    // Replays the changes onto the target between its open and close. Each
    // change with an opcode reaches the target's notify as a copy of its
    // own (with its user attributes), which the target then owns as it owns
    // anything notified; the node keeps its changes to itself.
    virtual void getModelSceneChanges(KVXModelScene* target);
    virtual int32_t getResetFlags() const;
    // Closes an open instance, then appends copies (without user
    // attributes) of the other node's changes; the reset flags are ORed.
    virtual void insertSceneChanges(KVXContentPresentationModelViewNode* other);
    virtual void setResetFlags(int32_t flags);

    using KVXContentPresentationReferenceNode::parseAttributeList;
    // The reference node's attributes, then the first "resetFlags" and the
    // "xmlns:" declarations.
    void parseAttributeList(KVXXMLAttributes attributes) override;
    // Through either base: "ModelViewNode" in the presentation document with
    // its namespaces, "resetFlags" (when not 0), the reference node's
    // attributes, child nodes and property-reference URIs, and last
    // "ModelScene"; the reference node's output in any other form.
    void serializeXML(KVXXMLSerializer& serializer, uint32_t flags) override;
    // Through either base; each prefix once.
    const KVXXMLNamespace& addNamespace(const KVXCore::KVXString& prefix, const KVXCore::KVXString& uri) override;
    // Takes the change (a scene change, else KVXTypeMismatchException) after
    // the instance bookkeeping; a change it refuses stays the caller's.
    void notify(BBaseOpcodeHandler* handler, int data) override;

    using KVXContentPresentationReferenceNode::defaultNamespace;
    using KVXContentPresentationReferenceNode::namespacePrefix;
    using KVXContentPresentationReferenceNode::setDefaultNamespace;

    const tNamespaceMap& namespaces() const { return _namespaces.namespaces(); }
    bool instanceInterrupted() const { return _instanceInterrupted; }

private:
    // Runs the bookkeeping on the change and appends it, taking it. The
    // change as an opcode handler, when the caller has it at hand (else null).
    void _record(KVXModelSceneChangeHandler* change, BBaseOpcodeHandler* handler);
    // An instance change (closing for an empty id) through the observer path.
    void _queueInstance(const KVXCore::KVXString& id, const char* function);

    KVXNamespaceDeclarations _namespaces;
    int32_t _resetFlags;
    bool _instanceInterrupted;
    KVXCore::KVXString _interruptedInstanceId;
};

} // namespace KVXToolkit

#endif
