/*
 * Builds, publishes and tears down the single session, and passes most settings on to the parts it
 * owns. Creation and release run under one mutex, while getSession only reads an atomic pointer,
 * so parts under construction can reach the session without taking that mutex. The constructor
 * makes the run time first, then the paging manager and the lock, and teardown runs the other way.
 * Images are held by id only while they are registered and are never deleted here.
 */
#include "pixlore/session/PIXLORESession.h"

#include "pixlore/codecs/CodecVersion.h"
#include "pixlore/codecs/SideFileResolver.h"
#include "pixlore/images/Image.h"
#include "pixlore/images/ImageRep.h"
#include "pixlore/images/TiledImage.h"
#include "pixlore/paging/DelayLoadPageSystem.h"
#include "pixlore/paging/DirectReadPagingSystem.h"
#include "pixlore/paging/TemporaryPagingAndJobManager.h"
#include "pixlore/posix/WindowsRunTime.h"
#include "pixlore/runtime/BlockCopy.h"
#include "pixlore/runtime/FileSpecifier.h"
#include "pixlore/runtime/PIXLOREException.h"
#include "pixlore/runtime/Synchronization.h"

#include <atomic>
#include <mutex>
#include <new>

namespace Pixlore {

namespace {

std::atomic<PIXLORESession*> theSession{nullptr};
// Held throughout construction and destruction, and not recursive: code running inside either may
// call getSession but not createSession or releaseSession.
std::mutex sessionMutex;

// The session's codes for the paging manager's failures to make its first file.
int32_t temporaryFileCode(int32_t code)
{
    switch (code) {
    case 0:
        return 1;
    case 1:
        return 3;
    case 2:
        return 9;
    default:
        return 10;
    }
}

} // namespace

PIXLORESession* PIXLORESession::createSession(const FileSpecifier& pagingFile, uint32_t pagingBytesLow,
                                              int32_t pagingBytesHigh)
{
    std::lock_guard<std::mutex> hold(sessionMutex);
    // The arguments are ignored when a session exists; its paging volume stays as it is.
    if (PIXLORESession* existing = theSession.load())
        return existing;
    // The high half is made unsigned before the shift so that its sign cannot spread. High 1 and
    // low 5 give 4294967301; a negative high half gives a negative count, which keeps the default
    // size.
    int64_t bytes = static_cast<int64_t>(uint64_t(uint32_t(pagingBytesHigh)) << 32 | pagingBytesLow);
    return new PIXLORESession(pagingFile, bytes);
}

PIXLORESession* PIXLORESession::getSession()
{
    return theSession.load();
}

void PIXLORESession::releaseSession()
{
    std::lock_guard<std::mutex> hold(sessionMutex);
    PIXLORESession* session = theSession.load();
    // The pointer is cleared only after the delete, so the parts being destroyed can still find
    // the session. Without a session this does nothing.
    delete session;
    theSession.store(nullptr);
}

PIXLORESession::PIXLORESession(const FileSpecifier& pagingFile, int64_t pagingBytes)
    : _manager(nullptr), _delayLoad(nullptr), _directRead(nullptr), _resolver(nullptr), _provider(nullptr),
      _monitor(nullptr), _runTime(nullptr), _images(2147483647), _sourceRetention(1), _imageLoadMode(0),
      _directTileReadsDisabled(false), _lock(nullptr)
{
    // What is made below reaches the session through getSession.
    theSession.store(this);
    // The destructor does not run for a constructor that throws, so the outer handler must free
    // what was made so far and withdraw the published pointer. The null initializers let _release
    // run after a failure at any step.
    try {
        _runTime = createRunTime();
        if (!_runTime)
            throw std::bad_alloc();
        _manager = new TemporaryPagingAndJobManager(_runTime);
        try {
            int32_t index = -1;
            _manager->addPagingVolume(&pagingFile, 0, &index);
        } catch (PIXLOREException* raised) {
            CaughtException owned(raised);
            // Only the code is carried over, translated: a manager code of 2 reaches the caller as
            // 9. This throw passes through the outer handler, which cleans up.
            throwException<FileIOException>("Unable to create temporary file", temporaryFileCode(raised->getCode()));
        }
        // The volume just added has index 0. It was added with the default size, which stays in
        // force for a count of 0 or less.
        if (pagingBytes > 0)
            _manager->setPagingVolumeSize(0, pagingBytes);
        _lock = _runTime->createMutexLock();
        if (!_lock)
            throw std::bad_alloc();
    } catch (...) {
        _release();
        theSession.store(nullptr);
        throw;
    }
    detectProcessorFeatures();
}

PIXLORESession::~PIXLORESession()
{
    _release();
}

// Shared by the destructor and the failed constructor. The lock and the manager go before the run
// time they were made from. The provider and the monitor are left alone because the application
// owns them.
void PIXLORESession::_release()
{
    // The source-backed systems go before the manager that backs them.
    delete _delayLoad;
    _delayLoad = nullptr;
    delete _directRead;
    _directRead = nullptr;
    delete _manager; // closing the paging files deletes them
    _manager = nullptr;
    delete _resolver;
    _resolver = nullptr;
    delete _lock;
    _lock = nullptr;
    delete _runTime;
    _runTime = nullptr;
    _images.clear(); // the images themselves belong to their handles
}

// Turns a raised PIXLOREException into false; exceptions of other types still reach the caller.
bool PIXLORESession::addPagingVolume(const FileSpecifier& path, int32_t maxBytes)
{
    int32_t index = -1;
    try {
        return _manager->addPagingVolume(&path, maxBytes, &index);
    } catch (PIXLOREException* raised) {
        CaughtException owned(raised);
        return false;
    }
}

void PIXLORESession::setMemoryLimit(int32_t kilobytes)
{
    _manager->setMemoryLimit(kilobytes);
}

int32_t PIXLORESession::getMemoryLimit()
{
    return _manager->getMemoryLimit();
}

bool PIXLORESession::isCodecApiCompatible(const FormatCodecApiVersionInterface& version)
{
    return CodecRegistry::isCodecApiCompatible(version);
}

bool PIXLORESession::registerCodec(ImageFormatCodec* codec)
{
    return _codecs.registerCodec(codec);
}

int32_t PIXLORESession::getCodecCount()
{
    return _codecs.getCodecCount();
}

ImageFormatCodec* PIXLORESession::getCodec(int32_t index)
{
    return _codecs.getCodec(index);
}

int32_t PIXLORESession::getCodecCapacity() const
{
    return _codecs.getCapacity();
}

int32_t PIXLORESession::findCodec(const FileSpecifier& file, ImageFormatCodec*& codec)
{
    return _codecs.findCodec(file, _resolver, codec);
}

// The session deletes whichever resolver it holds at teardown, so the caller must delete the one
// returned here. Null leaves the session without a resolver.
SideFileResolver* PIXLORESession::setFileResolver(SideFileResolver* resolver)
{
    SideFileResolver* previous = _resolver;
    _resolver = resolver;
    return previous;
}

PagingVolumeProvider* PIXLORESession::setPagingVolumeProvider(PagingVolumeProvider* provider)
{
    PagingVolumeProvider* previous = _provider;
    _provider = provider;
    // The manager needs its own copy of the pointer; the session keeps one to answer the next
    // call.
    if (_manager)
        _manager->setPagingVolumeProvider(provider);
    return previous;
}

ProgressMonitor* PIXLORESession::setProgressMonitor(ProgressMonitor* monitor)
{
    ProgressMonitor* previous = _monitor;
    _monitor = monitor;
    return previous;
}

void PIXLORESession::setImageLoadMode(int32_t mode)
{
    // The test counts registered images, so the mode can be changed again once the last one is
    // unregistered.
    if (_images.getCount() > 0)
        throwExceptionAsBase<PIXLORESettingsException>("Must be called before loading any images", 0);
    _imageLoadMode = mode;
}

int32_t PIXLORESession::getImageLoadMode()
{
    return _imageLoadMode;
}

void PIXLORESession::setDirectTileReadsDisabled(bool disabled)
{
    _directTileReadsDisabled = disabled;
}

bool PIXLORESession::areDirectTileReadsEnabled()
{
    return !_directTileReadsDisabled;
}

void PIXLORESession::setSourceRetention(int32_t mode)
{
    _sourceRetention = mode;
}

int32_t PIXLORESession::getSourceRetention()
{
    return _sourceRetention;
}

void PIXLORESession::closeImageSource(const Image& image)
{
    // The lock may be taken again by its owner, so a caller already holding the session lock can
    // call this.
    MutexLockHolder hold(_lock);
    if (TiledImage* tiled = dynamic_cast<TiledImage*>(image.getRepresentation()))
        tiled->closeSource();
}

int32_t PIXLORESession::getVersion(int32_t& major, int32_t& minor, int32_t& third, int32_t& fourth, int32_t& fifth)
{
    // Fields are numbered from 1; those after the fifth, such as 0002, are not reported.
    major = versionField(kVersionText, 1);
    minor = versionField(kVersionText, 2);
    third = versionField(kVersionText, 3);
    fourth = versionField(kVersionText, 4);
    fifth = versionField(kVersionText, 5);
    return fifth;
}

PagingSystemInterface* PIXLORESession::getPagingManager()
{
    // The manager is null only early in construction and late in teardown; getJobManager answers
    // null then instead of raising.
    if (!_manager)
        throwException<SystemException>("Invalid Page Volume", 2);
    return _manager;
}

JobManager* PIXLORESession::getJobManager() const
{
    return _manager;
}

DelayLoadPageSystem* PIXLORESession::getDelayLoadPageSystem()
{
    if (!_delayLoad)
        _delayLoad = new DelayLoadPageSystem(getPagingManager());
    return _delayLoad;
}

DirectReadPagingSystem* PIXLORESession::getDirectReadPagingSystem()
{
    if (!_directRead)
        _directRead = new DirectReadPagingSystem;
    return _directRead;
}

void PIXLORESession::registerImage(ImageRep* image)
{
    // The id is stored in the image itself, which is how unregisterImage finds the entry again.
    if (ImageImp* registered = dynamic_cast<ImageImp*>(image))
        registered->setRegistryId(_images.add(registered));
}

void PIXLORESession::unregisterImage(ImageRep* image)
{
    if (ImageImp* registered = dynamic_cast<ImageImp*>(image))
        if (_images.find(registered->getRegistryId()) == registered)
            _images.remove(registered->getRegistryId());
}

int32_t PIXLORESession::getImageCount() const
{
    return _images.getCount();
}

ImageRep* PIXLORESession::getImageAt(int32_t position) const
{
    // Entries were added as ImageImp pointers, so the cast goes back to that type before
    // converting to the base.
    return static_cast<ImageImp*>(_images.getAt(position));
}

PagingSystemInterface* addSessionPagingVolume(const FileSpecifier* path)
{
    PIXLORESession* session = PIXLORESession::getSession();
    TemporaryPagingAndJobManager* manager =
        session ? dynamic_cast<TemporaryPagingAndJobManager*>(session->getJobManager()) : nullptr;
    if (!manager)
        return nullptr;
    int32_t index = -1;
    // Unlike the session's own addPagingVolume, this lets a raised exception through to the
    // caller.
    manager->addPagingVolume(path, 0, &index);
    return manager;
}

} // namespace Pixlore
