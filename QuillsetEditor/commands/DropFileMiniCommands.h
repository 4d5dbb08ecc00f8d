#ifndef QUILLSETEDITOR_COMMANDS_DROPFILEMINICOMMANDS_H
#define QUILLSETEDITOR_COMMANDS_DROPFILEMINICOMMANDS_H

#include "QuillsetEditor/commands/DropFileCmd.h"

namespace KVXToolkit {
class KVXResource;
class KVXResourceContainer;
class KVXSection;
} // namespace KVXToolkit

// The steps the drop command makes itself. Between creation and perform,
// and after each undo, an insertion owns what it inserts; after perform the
// document or the container does. A step whose object was deleted elsewhere
// does nothing from then on.

// Puts a section into the document: directly behind the reference (after)
// or in front of it; without one at the back (after) or the front.
class CDropFileCmd::_InsertSectionCmd : public CDropFileCmd::IMiniCommand, public DropFileCmd::Owner {
public:
    _InsertSectionCmd(KVXApplicationFramework::KVXAppSection* section, QvDocument* document,
                      KVXApplicationFramework::KVXAppSection* reference, bool after);
    ~_InsertSectionCmd() override;

    void undo(IDocumentEditorCommandContext* context) override;
    void perform(IDocumentEditorCommandContext* context) override;
    void ownableDeleted(KVXCore::KVXOwnable* ownable) override;

    KVXApplicationFramework::KVXAppSection* section() const { return _section; }

private:
    QvDocument* _document;
    KVXApplicationFramework::KVXAppSection* _section;
    KVXApplicationFramework::KVXAppSection* _reference;
    uint8_t _after;
};

// Puts a resource into a container; one of the same href that it displaces
// waits in the step until undo puts it back.
class CDropFileCmd::_InsertResourceCmd : public CDropFileCmd::IMiniCommand, public DropFileCmd::Owner {
public:
    _InsertResourceCmd(KVXToolkit::KVXResource* resource, KVXToolkit::KVXResourceContainer* container);
    ~_InsertResourceCmd() override;

    void undo(IDocumentEditorCommandContext* context) override;
    void perform(IDocumentEditorCommandContext* context) override;
    void ownableDeleted(KVXCore::KVXOwnable* ownable) override;

    KVXToolkit::KVXResource* displaced() const { return _displaced; }

private:
    KVXToolkit::KVXResourceContainer* _container;
    KVXToolkit::KVXResource* _resource;
    KVXToolkit::KVXResource* _displaced;
};

// Moves a section up in plot order by the number of dropped sections.
class CDropFileCmd::_MoveSectionCmd : public CDropFileCmd::IMiniCommand {
public:
    _MoveSectionCmd(KVXToolkit::KVXSection* section, double shift);

    void undo(IDocumentEditorCommandContext* context) override;
    void perform(IDocumentEditorCommandContext* context) override;

private:
    double _newPlotOrder;
    double _oldPlotOrder;
    KVXToolkit::KVXSection* _section;
};

// Names the section to the context, deferred.
void stylizeSection(IDocumentEditorCommandContext* context, SectionCommandReach::Stylization kind,
                    const KVXCore::KVXString& name);

#endif
