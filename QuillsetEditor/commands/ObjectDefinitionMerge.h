#ifndef QUILLSETEDITOR_COMMANDS_OBJECTDEFINITIONMERGE_H
#define QUILLSETEDITOR_COMMANDS_OBJECTDEFINITIONMERGE_H

#include "QuillsetEditor/commands/DropFileCmd.h"
#include "kvx/package/resources/ObjectDefinitionResource.h"
#include "kvx/package/reader/ObjectDefinitionReader.h"

#include <string>
#include <unordered_map>
#include <vector>

// Readers that bring object definitions into an object-definition resource
// of the open document: a copy of a resource not yet held in memory, and a
// merge of a dropped resource as undoable steps.
class ObjectDefinitionResourceOp : public KVXToolkit::KVXObjectDefinitionReader {
public:
    explicit ObjectDefinitionResourceOp(KVXToolkit::KVXObjectDefinitionResource* target);

    // Among the given containers, or without a list among the target's
    // owned containers, the first of that id; null when none has it.
    virtual KVXToolkit::KVXPropertyContainer* findPropertyContainer(const KVXCore::KVXString& id,
                                                                    KVXToolkit::KVXPropertyContainer::ContainerList* list);
    virtual void addPropertyContainer(KVXToolkit::KVXPropertyContainer* container);
    virtual void addProperty(KVXToolkit::KVXProperty* property, KVXToolkit::KVXPropertyContainer* container);
    virtual void referencePropertyContainer(KVXToolkit::KVXPropertyContainer* container,
                                            KVXToolkit::KVXPropertyContainer* referencing);

    KVXToolkit::KVXObjectDefinitionResource* target() const { return _target; }

    class _IsContainer {
    public:
        explicit _IsContainer(const KVXCore::KVXString& id) : _id(id) {}
        bool operator()(const KVXToolkit::KVXPropertyContainer* container) const { return container->id() == _id; }

    private:
        const KVXCore::KVXString& _id;
    };

protected:
    // The object's own container references each target set it names;
    // names of sets the target lacks are handed to unresolved, when given.
    void _resolveReferences(KVXToolkit::KVXDefinedObject* object, std::vector<KVXCore::KVXString>* unresolved);
    // The target's set of that id, found by index.
    KVXToolkit::KVXPropertyContainer* _findSet(const KVXCore::KVXString& id);
    void _indexSet(KVXToolkit::KVXPropertyContainer* container);

    KVXToolkit::KVXObjectDefinitionResource* _target;

private:
    bool _indexed;
    std::unordered_map<std::u16string, KVXToolkit::KVXPropertyContainer*> _setsById;
};

// Reads a resource of the open document into a new object-definition
// resource under the same href, which takes its place: every shared set,
// object and instance it holds, so that nothing of it is lost when the new
// resource is written.
class ObjectDefinitionResourceCopy : public ObjectDefinitionResourceOp, public DropFileCmd::Owner {
public:
    explicit ObjectDefinitionResourceCopy(KVXToolkit::KVXResource* original);
    ~ObjectDefinitionResourceCopy() override;

    void provideProperties(const KVXCore::KVXString& id, References* references, Properties* properties) override;
    KVXToolkit::KVXDefinedObject* provideObject(KVXToolkit::KVXDefinedObject* object) override;
    KVXToolkit::KVXDefinedObjectInstance* provideInstance(KVXToolkit::KVXDefinedObjectInstance* instance) override;
    void ownableDeleted(KVXCore::KVXOwnable* ownable) override;

    // The new resource, still owned by the copy until another owner takes it.
    KVXToolkit::KVXObjectDefinitionResource* resource() const { return _target; }

private:
    // A set may be named before it is read: who waits for it.
    void _await(const std::vector<KVXCore::KVXString>& ids, KVXToolkit::KVXPropertyContainer* referencing);
    // References the sets held so far; the others are awaited.
    void _resolveOrAwait(KVXToolkit::KVXDefinedObject* object);
    std::unordered_map<std::u16string, std::vector<KVXToolkit::KVXPropertyContainer*>> _waiting;
};

// Reads a dropped resource and appends to the drop command the steps that
// add each new object to the target or merge its properties into the
// target's object of the same id. Shared sets and instances of the dropped
// resource are not carried over.
class ObjectDefinitionResourceMerge : public ObjectDefinitionResourceOp {
public:
    class _InsertObjectCmd;
    class _InsertPropertyCmd;
    class _InsertContainerRefCmd;

    ObjectDefinitionResourceMerge(KVXToolkit::KVXObjectDefinitionResource* target, CDropFileCmd* command);

    KVXToolkit::KVXDefinedObject* provideObject(KVXToolkit::KVXDefinedObject* object) override;

private:
    void _mergeProperties(KVXToolkit::KVXPropertyContainer* existing, KVXToolkit::KVXPropertyContainer* dropped);

    CDropFileCmd* _command;
};

class ObjectDefinitionResourceMerge::_InsertObjectCmd : public CDropFileCmd::IMiniCommand {
public:
    _InsertObjectCmd(KVXToolkit::KVXDefinedObjectContainer* container, KVXToolkit::KVXDefinedObject* object);
    ~_InsertObjectCmd() override;

    void undo(IDocumentEditorCommandContext* context) override;
    void perform(IDocumentEditorCommandContext* context) override;

private:
    KVXToolkit::KVXDefinedObjectContainer* _container;
    KVXToolkit::KVXDefinedObject* _object;
    uint8_t _owned;
};

class ObjectDefinitionResourceMerge::_InsertPropertyCmd : public CDropFileCmd::IMiniCommand, public DropFileCmd::Owner {
public:
    _InsertPropertyCmd(KVXToolkit::KVXPropertyContainer* container, KVXToolkit::KVXProperty* property);
    ~_InsertPropertyCmd() override;

    void undo(IDocumentEditorCommandContext* context) override;
    void perform(IDocumentEditorCommandContext* context) override;
    void ownableDeleted(KVXCore::KVXOwnable* ownable) override;

private:
    KVXToolkit::KVXPropertyContainer* _container;
    KVXToolkit::KVXProperty* _property;
    KVXToolkit::KVXProperty* _replaced;
};

class ObjectDefinitionResourceMerge::_InsertContainerRefCmd : public CDropFileCmd::IMiniCommand {
public:
    _InsertContainerRefCmd(KVXToolkit::KVXPropertyContainer* referencing, KVXToolkit::KVXPropertyContainer* referenced);

    void undo(IDocumentEditorCommandContext* context) override;
    void perform(IDocumentEditorCommandContext* context) override;

private:
    KVXToolkit::KVXPropertyContainer* _referencing;
    KVXToolkit::KVXPropertyContainer* _referenced;
    uint8_t _active;
};

#endif
