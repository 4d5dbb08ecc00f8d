#include "host/document/QvDocument.h"

#include "host/Values.h"
#include "kvxapp/PackageMessages.h"
#include "kvxapp/Section.h"
#include "kvxcore/Exception.h"
#include "platform/win/CodePage.h"
#include "platform/win/FileSystem.h"

#include <new>

using KVXCore::KVXString;

QvDocument::QvDocument()
    : Recorder("document"),
      _documentEditor(nullptr),
      _documentEditorDeleter(nullptr),
      _upgradeInPlace(false),
      _needsRetry(false),
      _retried(false),
      _sectionReady(*this)
{
}

QvDocument::~QvDocument()
{
    setDocumentEditor(nullptr, nullptr);
}

void QvDocument::setDocumentEditor(DocumentEditor* editor, DocumentEditorDeleter deleter)
{
    if (_documentEditor && _documentEditor != editor && _documentEditorDeleter)
        _documentEditorDeleter(_documentEditor);
    _documentEditor = editor;
    _documentEditorDeleter = deleter;
}

HRESULT QvDocument::filePath(BSTR* path) const
{
    if (!path)
        return E_POINTER;
    *path = nullptr;
    if (_path.empty())
        return S_FALSE;
    return KVXHost::newBstr(_path, path);
}

QvDocument* QvDocument::createDocument()
{
    note("createDocument");
    std::unique_ptr<QvDocument> made(new (std::nothrow) QvDocument);
    if (!made)
        return nullptr;
    _made.push_back(std::move(made));
    return _made.back().get();
}

HRESULT QvDocument::open(BSTR path)
{
    note("open(" + KVXHost::quoted(path) + ")");
    _needsRetry = _retried = false;
    std::u16string name = KVXHost::wideOf(path);
    HANDLE probe = CreateFileW(name.c_str(), GENERIC_READ, FILE_SHARE_READ | FILE_SHARE_WRITE, nullptr,
                               OPEN_EXISTING, FILE_ATTRIBUTE_NORMAL, nullptr);
    if (probe == INVALID_HANDLE_VALUE)
        return HRESULT_FROM_WIN32(GetLastError());
    CloseHandle(probe);
    _path = name;
    return S_OK;
}

void QvDocument::load()
{
    note("load");
    if (_path.empty())
        KVX_THROW(KVXCore::KVXIllegalStateException, u"No package was opened", "QvDocument::load");
    _needsRetry = false;
    try {
        HostDocument::load(KVXString(_path.c_str()));
    } catch (const KVXCore::KVXIOException& e) {
        // Every password was refused: the caller may ask the user once more.
        if (!_retried && KVXString(e.message()) == KVXString(u"Wrong password")) {
            _retried = _needsRetry = true;
            return;
        }
        throw;
    }
}

KVXCore::KVXIterator<KVXApplicationFramework::KVXAppSection*>* QvDocument::sections() const
{
    return new KVXCore::KVXVectorIterator<KVXApplicationFramework::KVXAppSection*>(KVXAppDocument::sections());
}

KVXCore::KVXIterator<KVXApplicationFramework::KVXAppGlobalSection*>* QvDocument::globalSections() const
{
    return new KVXCore::KVXVectorIterator<KVXApplicationFramework::KVXAppGlobalSection*>(
        KVXAppDocument::globalSections());
}

uint64_t QvDocument::SectionReadyHandler::type() const
{
    return KVXApplicationFramework::KVXAppSectionReadyMessage::classType();
}

KVXApplicationFramework::KVXAppMessage::Response* QvDocument::SectionReadyHandler::handle(
    KVXApplicationFramework::KVXAppMessage*)
{
    ++heard;
    _document.note("sectionReady");
    return nullptr;
}
