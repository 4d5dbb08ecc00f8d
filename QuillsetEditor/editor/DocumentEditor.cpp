/*
 * Builds and serves the editing state of one open document. The constructor creates the command
 * receiver and connects it to a context vendor, and create then gives the document its converter
 * for dropped files. The upgrade flag is passed through to the document, while the other facts are
 * kept here. After detach the document pointer and both COM objects are gone, so the upgrade flag
 * reads 0 and getReceiver answers S_FALSE.
 */
#include "QuillsetEditor/editor/DocumentEditor.h"

#include "QuillsetEditor/EditorInterfaces.h"
#include "QuillsetEditor/KvxConverter.h"
#include "QuillsetEditor/raster/RasterPackageConverter.h"
#include "host/document/QvDocument.h"
#include "kvxcore/base/Exception.h"

#include <new>

using KVXCore::KVXString;

DocumentEditor* DocumentEditor::create(QvDocument* document)
{
    DocumentEditor* editor = new (std::nothrow) DocumentEditorImp(document);
    // What is dropped into the document may be a raster image: the
    // component's converter makes it a sheet.
    if (editor && document)
        document->setPackageConverter(&RasterPackageConverter::instance());
    return editor;
}

DocumentEditorImp::DocumentEditorImp(QvDocument* document)
    : _document(document), _lockFailed(0), _olderVersion(0), _convertedLegacy(0), _historyPending(0)
{
    try {
        _receiver.createInstance(kUndoableReceiverProgId);
        // Without a receiver the throw skips the vendor as well, so both stay empty. If only the
        // vendor fails, the receiver is kept without one.
        if (!_receiver)
            KVX_THROW(KVXCore::KVXMemoryException, u"Could not allocate command receiver",
                      "DocumentEditorImp::DocumentEditorImp");
        _contextVendor.createInstance(kContextVendorProgId);
        if (!_contextVendor)
            KVX_THROW(KVXCore::KVXMemoryException, u"Could not allocate command context vendor",
                      "DocumentEditorImp::DocumentEditorImp");
        _receiver->put_CommandContextVendor(_contextVendor.get());
    } catch (...) {
        // The editor still answers every flag; what could not be made stays empty.
    }
}

DocumentEditorImp::~DocumentEditorImp() = default;

HRESULT DocumentEditorImp::detach()
{
    // The document is not owned, so it is only forgotten; the stored texts and the history stream
    // outlive this call.
    _document = nullptr;
    _receiver.reset();
    _contextVendor.reset();
    return S_OK;
}

KVXCore::KVXTempFile* DocumentEditorImp::convertLegacyFile(const KVXString& sourcePath, const KVXString& sourceName)
{
    // The converter writes by path, so the temporary file must exist first to lend its name.
    KVXCore::KVXTempFile* converted = KVXCore::KVXTempFile::Create(KVXString(u"QFV"), true);
    KVXString outputPath = converted->file().name();
    KvxConverter::CKvxConverter converter;
    // Whatever the converter answers, the caller gets the file it wrote into.
    converter.Convert(sourcePath, outputPath, sourceName, u"/b", u"");
    return converted;
}

uint8_t DocumentEditorImp::getUpgradeInPlace()
{
    return _document && _document->upgradeInPlace() ? 1 : 0;
}

void DocumentEditorImp::setUpgradeInPlace(uint8_t upgrade)
{
    if (_document)
        _document->setUpgradeInPlace(upgrade != 0);
}

KVXString& DocumentEditorImp::getOriginalHeader(KVXString& header)
{
    header = _sourceHeader;
    return header;
}

KVXString& DocumentEditorImp::getOriginalTypeinfoGUID(KVXString& guid)
{
    guid = _sourceTypeinfoGuid;
    return guid;
}

void DocumentEditorImp::setHistoryStream(KVXCore::KVXInputStream* stream)
{
    // Resetting to the stream already held would delete it and keep a dangling pointer, so that
    // case does nothing.
    if (stream != _historyStream.get())
        _historyStream.reset(stream);
}

HRESULT DocumentEditorImp::getReceiver(IDataChangeCommandReceiver2** receiver)
{
    if (!receiver)
        return E_POINTER;
    *receiver = nullptr;
    // S_FALSE passes SUCCEEDED, so a caller has to test the pointer as well.
    if (!_receiver)
        return S_FALSE;
    return _receiver.copyTo(receiver);
}
