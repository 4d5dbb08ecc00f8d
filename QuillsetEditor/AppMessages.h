#ifndef QUILLSETEDITOR_APPMESSAGES_H
#define QUILLSETEDITOR_APPMESSAGES_H

#include "QuillsetEditor/ErrorDetailRecord.h"

#include "host/interfaces/ViewerMessages.h"
#include "kvxapp/Message.h"

class QuillsetEditor;

// The messages the component sends about what its commands did, beside
// those the host's viewer declares for them (host/interfaces/ViewerMessages.h).
// Each is identified by the hash of its class name. A sender builds one,
// dispatches it and destroys it at once; pointers a message carries are
// never deleted by it.

// A failure told by three codes and a detail record.
class ErrorReportMessage : public KVXApplicationFramework::KVXAppMessage {
public:
    int32_t code1() const { return _code1; }
    int32_t code2() const { return _code2; }
    int32_t code3() const { return _code3; }
    ErrorDetailRecord* detail() const { return _detail; }

protected:
    ErrorReportMessage(int32_t code1, int32_t code2, int32_t code3, ErrorDetailRecord* detail)
        : _code1(code1), _code2(code2), _code3(code3), _detail(detail)
    {
    }

private:
    int32_t _code1;
    int32_t _code2;
    int32_t _code3;
    ErrorDetailRecord* _detail;
};

// Dropping a package failed (codes 2, 1, 3 or 2, 1, 16).
class DocumentErrorMessage : public ErrorReportMessage {
    KVX_APP_MESSAGE_TYPE(DocumentErrorMessage)
    KVX_APP_MESSAGE_HANDLER(DocumentErrorMessage)
public:
    DocumentErrorMessage(int32_t code1, int32_t code2, int32_t code3, ErrorDetailRecord* detail)
        : ErrorReportMessage(code1, code2, code3, detail)
    {
    }
};

// Saving failed (codes 4, 1, 11).
class ViewerErrorMessage : public ErrorReportMessage {
    KVX_APP_MESSAGE_TYPE(ViewerErrorMessage)
    KVX_APP_MESSAGE_HANDLER(ViewerErrorMessage)
public:
    ViewerErrorMessage(int32_t code1, int32_t code2, int32_t code3, ErrorDetailRecord* detail)
        : ErrorReportMessage(code1, code2, code3, detail)
    {
    }
};

class MarkupEditorDestructionMessage : public KVXApplicationFramework::KVXAppMessage {
    KVX_APP_MESSAGE_TYPE(MarkupEditorDestructionMessage)
    KVX_APP_MESSAGE_HANDLER(MarkupEditorDestructionMessage)
public:
    explicit MarkupEditorDestructionMessage(QuillsetEditor* editor) : _editor(editor) {}
    // The editor being destroyed.
    QuillsetEditor* editor() const { return _editor; }

private:
    QuillsetEditor* _editor;
};

#endif
