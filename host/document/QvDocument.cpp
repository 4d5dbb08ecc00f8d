/*
 * Opens and loads the file behind an editor's document, turning a raster image into a temporary
 * package first where the document was made by createDocument. A successful open sets the path
 * that load reads, and load keeps the converted package's name so that a second load uses the same
 * file. The retry flags run through both: open clears them, and load sets them on the first wrong
 * password. Documents from createDocument belong to the one that made them and end with it.
 */
#include "host/document/QvDocument.h"

#include "host/RegularFile.h"
#include "host/Values.h"
#include "kvx/package/reader/PackageReader.h"
#include "kvxapp/PackageMessages.h"
#include "kvxapp/Section.h"
#include "kvxcore/base/Exception.h"
#include "platform/com/ErrorInfo.h"
#include "platform/win/CodePage.h"
#include "platform/win/FileSystem.h"

#include <cstdlib>
#include <fstream>
#include <new>
#include <unistd.h>

using KVXCore::KVXString;

namespace {

// A package of any version, or another file the package reader knows by its
// header: never tried as an image.
bool isPackage(const std::u16string& path)
{
    std::ifstream in(Platform::toUtf8(path), std::ios::binary);
    uint8_t header[KVXToolkit::KVXPackageReader::kHeaderBytes] = {};
    in.read(reinterpret_cast<char*>(header), sizeof header);
    // A file shorter than the header cannot be identified and counts as no package.
    if (in.gcount() != std::streamsize(sizeof header))
        return false;
    KVXToolkit::KVXPackageReader::tHeaderInfo info;
    KVXToolkit::KVXPackageReader::identifyHeader(header, info);
    return info.type != KVXToolkit::KVXPackageReader::kHeaderUnknown;
}

// The image as a one-sheet package in a new private temporary file; empty
// when there is no converter or the file is no image it reads.
std::string imageAsPackage(const std::u16string& image, QvPackageConverter* converter)
{
    if (!converter)
        return std::string();
    char16_t folder[MAX_PATH + 1] = {};
    if (!GetTempPathW(MAX_PATH + 1, folder))
        return std::string();
    // mkstemp replaces the six X's in place and creates the file, so afterwards the string holds
    // the real name.
    std::string made = Platform::toUtf8(folder) + "QVIXXXXXX";
    int file = mkstemp(&made[0]);
    if (file < 0)
        return std::string();
    // Only the reserved name is needed; the converter is given the path, not the descriptor.
    close(file);
    if (converter->convertToPackage(image, Platform::toUtf16(made)))
        return made;
    unlink(made.c_str());
    return std::string();
}

} // namespace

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
    // The editor ends first, while this document's members and the documents it made still exist.
    setDocumentEditor(nullptr, nullptr);
    _made.clear();
    if (!_convertedPackage.empty())
        unlink(_convertedPackage.c_str());
}

void QvDocument::setDocumentEditor(DocumentEditor* editor, DocumentEditorDeleter deleter)
{
    // Setting the same editor again does not delete it, only exchanges its deleter; passing null
    // ends the current one.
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
    made->_readsImages = true;
    made->_converter = _converter;
    // The vector holds pointers, so documents handed out earlier keep their address when it grows.
    _made.push_back(std::move(made));
    return _made.back().get();
}

HRESULT QvDocument::open(BSTR path)
{
    note("open(" + KVXHost::quoted(path) + ")");
    _needsRetry = _retried = false;
    std::u16string name = KVXHost::wideOf(path);
    // Opened only to learn whether the file is there and readable, and closed again at once.
    HANDLE probe = CreateFileW(name.c_str(), GENERIC_READ, FILE_SHARE_READ | FILE_SHARE_WRITE, nullptr,
                               OPEN_EXISTING, FILE_ATTRIBUTE_NORMAL, nullptr);
    if (probe == INVALID_HANDLE_VALUE) {
        // Read before anything else, since later system calls may overwrite the last error.
        HRESULT hr = HRESULT_FROM_WIN32(GetLastError());
        // The caller learns why in the system's words.
        std::string problem = KVXHost::RegularFileProblem(Platform::toUtf8(name));
        Platform::setErrorDescription(name + u": " + Platform::toUtf16(problem.empty() ? "cannot be opened" : problem));
        return hr;
    }
    CloseHandle(probe);
    // From here the open has succeeded. A failed one returns above and leaves the earlier path and
    // converted package in place.
    if (!_convertedPackage.empty())
        unlink(_convertedPackage.c_str());
    _convertedPackage.clear();
    _path = name;
    return S_OK;
}

void QvDocument::load()
{
    note("load");
    if (_path.empty())
        KVX_THROW(KVXCore::KVXIllegalStateException, u"No package was opened", "QvDocument::load");
    _needsRetry = false;
    std::u16string source = _path;
    // The conversion runs once per opened file: a load after a refused password finds the name set
    // and takes the branch below. A failed conversion leaves the name empty, so the next load
    // tries again.
    if (_readsImages && _convertedPackage.empty() && !isPackage(_path)) {
        _convertedPackage = imageAsPackage(_path, _converter);
        if (_convertedPackage.empty())
            KVX_THROW(KVXCore::KVXIOException, u"not a package or image", "QvDocument::load");
        source = Platform::toUtf16(_convertedPackage);
    } else if (!_convertedPackage.empty()) {
        source = Platform::toUtf16(_convertedPackage);
    }
    try {
        HostDocument::load(KVXString(source.c_str()));
    } catch (const KVXCore::KVXIOException& e) {
        // Every password was refused: the caller may ask the user once more.
        if (!_retried && KVXString(e.message()) == KVXString(u"Wrong password")) {
            // The first refusal returns normally with needsRetry set. On the next load needsRetry
            // starts false but _retried is still true, so a second refusal is thrown to the
            // caller, until open resets both.
            _retried = _needsRetry = true;
            return;
        }
        throw;
    }
}

KVXCore::KVXIterator<KVXApplicationFramework::KVXAppSection*>* QvDocument::sections() const
{
    // The qualified name reaches the base class's list; unqualified, the call would come back to
    // this method.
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
    // Only counts and notes the message; the null return means there is no response to give.
    ++heard;
    _document.note("sectionReady");
    return nullptr;
}
