#ifndef PIXLORE_SESSION_PIXLORESETTINGSINTERFACE_H
#define PIXLORE_SESSION_PIXLORESETTINGSINTERFACE_H

#include <cstdint>

namespace Pixlore {

class FileSpecifier;
class FormatCodecApiVersionInterface;
class Image;
class ImageFormatCodec;
class PagingVolumeProvider;
class ProgressMonitor;
class SideFileResolver;

// The settings of the library's session, as the embedding code sees them.
class PIXLORESettingsInterface {
public:
    // maxBytes 0 means three quarters of the free space of the disk that
    // holds the path, a folder or a file name not yet taken (an empty path:
    // the temporary folder). False when the paging file cannot be made.
    virtual bool addPagingVolume(const FileSpecifier& path, int32_t maxBytes) = 0;
    // 0 asks for the default budget.
    virtual void setMemoryLimit(int32_t kilobytes) = 0;
    virtual int32_t getMemoryLimit() = 0;
    virtual bool isCodecApiCompatible(const FormatCodecApiVersionInterface& version) = 0;
    // Refuses codecs of another interface major version; the codec stays the caller's.
    virtual bool registerCodec(ImageFormatCodec* codec) = 0;
    virtual int32_t getCodecCount() = 0;
    // Null outside 0 to count - 1.
    virtual ImageFormatCodec* getCodec(int32_t index) = 0;
    // The session owns the resolver given; the previous one goes back to the caller.
    virtual SideFileResolver* setFileResolver(SideFileResolver* resolver) = 0;
    // Not owned. Each answers the previous one.
    virtual PagingVolumeProvider* setPagingVolumeProvider(PagingVolumeProvider* provider) = 0;
    virtual ProgressMonitor* setProgressMonitor(ProgressMonitor* monitor) = 0;
    // 0 delay-loads large files, 1 also never keeps their tiles in paging, 2
    // reads every file whole. Raises PIXLORESettingsException code 0 while
    // any image is registered.
    virtual void setImageLoadMode(int32_t mode) = 0;
    virtual int32_t getImageLoadMode() = 0;
    virtual void setDirectTileReadsDisabled(bool disabled) = 0;
    virtual bool areDirectTileReadsEnabled() = 0;
    // Whether images keep their file descriptor: 0 never, 1 always, 2 only
    // for frames that sub-sample.
    virtual void setSourceRetention(int32_t mode) = 0;
    virtual int32_t getSourceRetention() = 0;
    // Every registered tiled image reading from the same file as this one
    // closes its descriptor and moves what it still reads from the file into
    // temporary paging, so the file can be let go. Nothing for other images.
    virtual void closeImageSource(const Image& image) = 0;
    // The first five numbers of the library's version text; answers the fifth.
    virtual int32_t getVersion(int32_t& major, int32_t& minor, int32_t& third, int32_t& fourth, int32_t& fifth) = 0;
    virtual ~PIXLORESettingsInterface() = default;
};

} // namespace Pixlore

#endif
