/*
 * Carries out and reverses the steps of a drop that concern sections and resources. Perform and
 * undo of the insertions test their pointers first, and the deletion callbacks clear those
 * pointers, so a step whose object is gone turns into a no-op. What the document or container
 * throws is caught here, which keeps failures from reaching the code that runs the steps. Section
 * steps also pass the section's name to the context, so that it can stylize, restylize or
 * destylize it.
 */
#include "QuillsetEditor/commands/DropFileMiniCommands.h"

#include "host/document/QvDocument.h"
#include "kvx/package/resources/Resource.h"
#include "kvx/package/sections/Section.h"
#include "kvxapp/Section.h"

using KVXApplicationFramework::KVXAppSection;

// Does nothing without a context. A name without text is passed on as an empty string, so the
// context never gets a null pointer from here.
void stylizeSection(IDocumentEditorCommandContext* context, SectionCommandReach::Stylization kind,
                    const KVXCore::KVXString& name)
{
    if (!context)
        return;
    const KVXCore::KVXWChar* units = name;
    Platform::ComBSTR text(units ? units : u"");
    switch (kind) {
    case SectionCommandReach::kDeStylize:
        context->DeStylize(text.get(), Stylization_Deferred);
        break;
    case SectionCommandReach::kStylize:
        context->Stylize(text.get(), Stylization_Deferred);
        break;
    case SectionCommandReach::kReStylize:
        context->ReStylize(text.get(), Stylization_Deferred);
        break;
    }
}

namespace {

// A section without a toolkit section yields an empty name.
KVXCore::KVXString nameOf(const KVXAppSection* section)
{
    KVXToolkit::KVXSection* toolkit = section->toolkitSection();
    return toolkit ? toolkit->name() : KVXCore::KVXString();
}

} // namespace

// Inserting a section.

CDropFileCmd::_InsertSectionCmd::_InsertSectionCmd(KVXAppSection* section, QvDocument* document,
                                                   KVXAppSection* reference, bool after)
    : _document(document), _section(section), _reference(reference), _after(after ? 1 : 0)
{
    // Owned from creation, so a step that is destroyed without ever being performed still deletes
    // its section.
    if (_section)
        _section->own(this);
}

CDropFileCmd::_InsertSectionCmd::~_InsertSectionCmd()
{
    _letGoOf(_section);
}

void CDropFileCmd::_InsertSectionCmd::perform(IDocumentEditorCommandContext* context)
{
    if (!_section || !_document)
        return;
    // A reference that left the document meanwhile leaves the section at the back.
    KVXAppSection* reference = _reference && _document->holdsSection(_reference) ? _reference : nullptr;
    try {
        // The step neither owns nor observes the reference, so it is looked up in the document on
        // each run. Without a usable one the last argument is true, whatever _after holds.
        _document->addSection(_section, true, reference, reference ? _after != 0 : true);
    } catch (...) {
        return;
    }
    stylizeSection(context, SectionCommandReach::kStylize, nameOf(_section));
}

void CDropFileCmd::_InsertSectionCmd::undo(IDocumentEditorCommandContext* context)
{
    if (!_section || !_document)
        return;
    // Claimed before the document lets go of it, so the section has an owner throughout the
    // removal.
    _section->own(this);
    try {
        _document->removeSection(_section, false);
    } catch (...) {
    }
    stylizeSection(context, SectionCommandReach::kDeStylize, nameOf(_section));
}

// The pointer is only compared, not dereferenced, since the object is going away.
void CDropFileCmd::_InsertSectionCmd::ownableDeleted(KVXCore::KVXOwnable* ownable)
{
    if (_section && ownable == static_cast<KVXCore::KVXOwnable*>(_section))
        _section = nullptr;
}

// Inserting a resource.

CDropFileCmd::_InsertResourceCmd::_InsertResourceCmd(KVXToolkit::KVXResource* resource,
                                                     KVXToolkit::KVXResourceContainer* container)
    : _container(container), _resource(resource), _displaced(nullptr)
{
    if (_resource)
        _resource->own(this);
}

CDropFileCmd::_InsertResourceCmd::~_InsertResourceCmd()
{
    _letGoOf(_resource);
    _letGoOf(_displaced);
}

void CDropFileCmd::_InsertResourceCmd::perform(IDocumentEditorCommandContext*)
{
    if (!_resource || !_container)
        return;
    KVXToolkit::KVXResource* displaced = nullptr;
    try {
        displaced = _container->addResource(_resource, true, true, false, nullptr);
    } catch (...) {
        return;
    }
    // A container that hands back the inserted resource itself has displaced nothing. Keeping it
    // as displaced would make the step claim what the container now holds.
    if (displaced && displaced != _resource) {
        _displaced = displaced;
        _displaced->own(this);
    }
}

void CDropFileCmd::_InsertResourceCmd::undo(IDocumentEditorCommandContext*)
{
    if (!_resource || !_container)
        return;
    // The step claims the resource first, because adding the displaced one puts it out of the
    // container just as removal does.
    _resource->own(this);
    try {
        if (_displaced)
            _container->addResource(_displaced, true, true, false, nullptr);
        else
            _container->removeResource(_resource, false);
    } catch (...) {
    }
}

void CDropFileCmd::_InsertResourceCmd::ownableDeleted(KVXCore::KVXOwnable* ownable)
{
    if (_resource && ownable == static_cast<KVXCore::KVXOwnable*>(_resource))
        _resource = nullptr;
    else if (_displaced && ownable == static_cast<KVXCore::KVXOwnable*>(_displaced))
        _displaced = nullptr;
}

// Moving a section.

CDropFileCmd::_MoveSectionCmd::_MoveSectionCmd(KVXToolkit::KVXSection* section, double shift)
    : _newPlotOrder(section->plotOrder() + shift), _oldPlotOrder(section->plotOrder()), _section(section)
{
}

void CDropFileCmd::_MoveSectionCmd::perform(IDocumentEditorCommandContext*)
{
    // Both orders were fixed at construction, so repeated undo and redo cannot drift: a section at
    // 3 with a shift of 2 alternates between 5 and 3. The section is neither owned nor observed
    // and must outlive the step.
    _section->setPlotOrder(_newPlotOrder);
}

void CDropFileCmd::_MoveSectionCmd::undo(IDocumentEditorCommandContext* context)
{
    _section->setPlotOrder(_oldPlotOrder);
    stylizeSection(context, SectionCommandReach::kReStylize, _section->name());
}
