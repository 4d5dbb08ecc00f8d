#ifndef PIXLORE_SESSION_PIXLORESESSION_H
#define PIXLORE_SESSION_PIXLORESESSION_H

#include "pixlore/codecs/CodecRegistry.h"
#include "pixlore/runtime/IdRegistry.h"
#include "pixlore/session/PIXLORESettingsInterface.h"

#include <cstdint>

namespace Pixlore {

class DelayLoadPageSystem;
class DirectReadPagingSystem;
class ImageRep;
class JobManager;
class MutexLock;
class PagingSystemInterface;
class RunTimeInterface;
class TemporaryPagingAndJobManager;

// The one session of the process, inside which all image work runs. It owns
// the run time, the temporary paging and job manager, the source-backed
// paging systems, the default side-file resolver, the registry of live
// images and the session lock; it holds pointers to the registered codecs.
// It is created, configured and released on one thread.
class PIXLORESession : public PIXLORESettingsInterface {
public:
    static constexpr const char* kVersionText = "4,0,2,0,0068,0002,Pixlore,KESTRELBUILD";

    // Makes the session on the first call, with its first paging volume at
    // pagingFile (a folder, a file name not yet taken, or empty for the
    // temporary folder) of at most the 64-bit byte count high:low (0 or
    // less: three quarters of the free space there); later calls answer the
    // same session. A paging file that cannot be made raises
    // FileIOException "Unable to create temporary file" and leaves no session.
    static PIXLORESession* createSession(const FileSpecifier& pagingFile, uint32_t pagingBytesLow,
                                         int32_t pagingBytesHigh);
    // Null when there is none.
    static PIXLORESession* getSession();
    static void releaseSession();

    bool addPagingVolume(const FileSpecifier& path, int32_t maxBytes) override;
    void setMemoryLimit(int32_t kilobytes) override;
    int32_t getMemoryLimit() override;
    bool isCodecApiCompatible(const FormatCodecApiVersionInterface& version) override;
    bool registerCodec(ImageFormatCodec* codec) override;
    int32_t getCodecCount() override;
    ImageFormatCodec* getCodec(int32_t index) override;
    SideFileResolver* setFileResolver(SideFileResolver* resolver) override;
    PagingVolumeProvider* setPagingVolumeProvider(PagingVolumeProvider* provider) override;
    ProgressMonitor* setProgressMonitor(ProgressMonitor* monitor) override;
    void setImageLoadMode(int32_t mode) override;
    int32_t getImageLoadMode() override;
    void setDirectTileReadsDisabled(bool disabled) override;
    bool areDirectTileReadsEnabled() override;
    void setSourceRetention(int32_t mode) override;
    int32_t getSourceRetention() override;
    void closeImageSource(const Image& image) override;
    int32_t getVersion(int32_t& major, int32_t& minor, int32_t& third, int32_t& fourth, int32_t& fifth) override;

    // The registered codec that identifies the file, each handed the
    // session's side-file resolver; codec is set only when one was chosen.
    int32_t findCodec(const FileSpecifier& file, ImageFormatCodec*& codec);
    int32_t getCodecCapacity() const;

    // Raises SystemException "Invalid Page Volume" (2) when there is none.
    PagingSystemInterface* getPagingManager();
    // Made on first use.
    DelayLoadPageSystem* getDelayLoadPageSystem();
    DirectReadPagingSystem* getDirectReadPagingSystem();
    RunTimeInterface* getRunTime() const { return _runTime; }
    JobManager* getJobManager() const;
    SideFileResolver* getSideFileResolver() const { return _resolver; }
    ProgressMonitor* getProgressMonitor() const { return _monitor; }
    MutexLock* getSessionLock() const { return _lock; }

    // Only images that are ImageImp objects are registered; others are ignored.
    void registerImage(ImageRep* image);
    void unregisterImage(ImageRep* image);
    int32_t getImageCount() const;
    // Position 0 is the image registered last; null past the count.
    ImageRep* getImageAt(int32_t position) const;

private:
    PIXLORESession(const FileSpecifier& pagingFile, int64_t pagingBytes);
    ~PIXLORESession() override;
    PIXLORESession(const PIXLORESession&) = delete;
    PIXLORESession& operator=(const PIXLORESession&) = delete;

    void _release();

    TemporaryPagingAndJobManager* _manager; // the paging manager and the job manager
    DelayLoadPageSystem* _delayLoad;
    DirectReadPagingSystem* _directRead;
    CodecRegistry _codecs;
    SideFileResolver* _resolver;       // owned
    PagingVolumeProvider* _provider;   // not owned
    ProgressMonitor* _monitor;         // not owned
    RunTimeInterface* _runTime;        // owned
    IdRegistry _images;
    int32_t _sourceRetention;
    int32_t _imageLoadMode;
    bool _directTileReadsDisabled;
    MutexLock* _lock;
};

// Adds a paging volume of the default size at path to the session's paging
// manager and answers it; null without a session or a temporary paging manager.
PagingSystemInterface* addSessionPagingVolume(const FileSpecifier* path);

} // namespace Pixlore

#endif
