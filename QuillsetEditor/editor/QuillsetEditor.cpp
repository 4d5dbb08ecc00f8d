#include "QuillsetEditor/editor/QuillsetEditor.h"

#include "QuillsetEditor/AppMessages.h"

QuillsetEditor::~QuillsetEditor()
{
    MarkupEditorDestructionMessage message(this);
    try {
        dispatch(&message, nullptr);
    } catch (...) {
        // A handler's failure must not escape a destructor.
    }
}
