#ifndef PIXLORE_FILES_FILEREADDESCRIPTOR_H
#define PIXLORE_FILES_FILEREADDESCRIPTOR_H

#include "pixlore/models/PixelRegion.h"
#include "pixlore/models/RowProviderInterface.h"
#include "pixlore/runtime/FileSpecifier.h"

#include <cstdint>
#include <memory>

namespace Pixlore {

class DataModel;
class DataStreamInterface;
class FormatCodecPropertyInterface;
class FormatCodecPropertySetIterator;
class ImageFormatCodec;
class PageSourceInterface;
class ReadImageFileFrameInterface;
class ReadImageFileInterface;
class RowIteratorInterface;
class SideFileResolver;

// The implementation behind a file read descriptor.
class FileReadDescriptorRep {
public:
    virtual void copyFrom(const FileReadDescriptorRep& other) = 0;
    virtual bool constructOnStream(DataStreamInterface* stream, ImageFormatCodec* codec) = 0;
    virtual bool construct(const FileSpecifier& file, ImageFormatCodec* codec, SideFileResolver* resolver) = 0;
    virtual bool construct(const FileSpecifier& file, SideFileResolver* resolver) = 0;
    virtual void ensureOpen() = 0;
    virtual void close() = 0;
    virtual void getFileSpecifier(FileSpecifier& file) = 0;
    // As stored in the file.
    virtual void getSize(Size& size) = 0;
    virtual int32_t getOrientation() = 0;
    // Width and height exchanged for orientations 4 to 7.
    virtual void getOrientedSize(Size& size) = 0;
    virtual DataModel* getDataModel() = 0;
    virtual ImageFormatCodec* getCodec() = 0;
    virtual bool isFileValid() = 0;
    virtual int32_t getFrameIndex() = 0;
    virtual bool selectFrame(int32_t index) = 0;
    // 5 opened on a stream, 2 a frame that sub-samples, 1 one that reads
    // tiles, 0 rows only.
    virtual int32_t getAccessType() = 0;
    virtual FormatCodecPropertySetIterator* getProperties() = 0;
    virtual FormatCodecPropertyInterface* getPropertyByName(const StringBuffer& name) = 0;
    virtual FormatCodecPropertyInterface* getProperty(int32_t id) = 0;
    virtual RowProviderInterface* getRowProvider() = 0;
    // The frame's rows scaled by the factor (kernel 0: nearest neighbour,
    // else a resampling kernel) and turned upright; null when none can be made.
    virtual RowProviderInterface* getScaledRowProvider(const double& scale, int32_t kernel) = 0;
    virtual int32_t getFrameCount() = 0;
    virtual FileSpecifier getSourceSpecifier(int32_t frame) = 0;
    virtual ~FileReadDescriptorRep();
};

// One image file opened for reading with the codec that recognises it.
// Codec failures while opening or reading propagate as the codec raises
// them; descriptor failures raise FileDescriptorException.
class FileReadDescriptorImp : public FileReadDescriptorRep {
public:
    // Access kinds asked for by tiled images.
    enum AccessKind : int32_t {
        kRowAccess = 0,
        kDirectTileAccess = 1,
        kRegionAccess = 2,
        kTileCuttingAccess = 3,
        kAssociationAccess = 4,
    };

    FileReadDescriptorImp();
    ~FileReadDescriptorImp() override;
    FileReadDescriptorImp(const FileReadDescriptorImp&) = delete;
    FileReadDescriptorImp& operator=(const FileReadDescriptorImp&) = delete;

    void copyFrom(const FileReadDescriptorRep& other) override;
    bool constructOnStream(DataStreamInterface* stream, ImageFormatCodec* codec) override;
    bool construct(const FileSpecifier& file, ImageFormatCodec* codec, SideFileResolver* resolver) override;
    bool construct(const FileSpecifier& file, SideFileResolver* resolver) override;
    void ensureOpen() override;
    void close() override;
    void getFileSpecifier(FileSpecifier& file) override;
    void getSize(Size& size) override;
    int32_t getOrientation() override;
    void getOrientedSize(Size& size) override;
    DataModel* getDataModel() override;
    ImageFormatCodec* getCodec() override;
    bool isFileValid() override;
    int32_t getFrameIndex() override;
    bool selectFrame(int32_t index) override;
    int32_t getAccessType() override;
    FormatCodecPropertySetIterator* getProperties() override;
    FormatCodecPropertyInterface* getPropertyByName(const StringBuffer& name) override;
    FormatCodecPropertyInterface* getProperty(int32_t id) override;
    RowProviderInterface* getRowProvider() override;
    RowProviderInterface* getScaledRowProvider(const double& scale, int32_t kernel) override;
    int32_t getFrameCount() override;
    FileSpecifier getSourceSpecifier(int32_t frame) override;

    // For tiled images.
    bool supportsAccess(int32_t kind);
    // The open frame, opening the file again when it was closed; null when it cannot be.
    ReadImageFileFrameInterface* getFrame();
    bool isOpenedFromStream() const { return _openedFromStream; }
    // The rows of a region of the frame, as stored.
    RowProviderInterface* getRegionRowProvider(const Size& size, const PixelPoint& origin);
    // The same, delivered at the target size by the frame's own sub-sampling.
    RowProviderInterface* getSubsampledRowProvider(const Size& size, const PixelPoint& origin, const Size& target);

private:
    // The model of the open frame.
    void _buildModel();
    void _open(SideFileResolver* resolver);

    std::unique_ptr<FileSpecifier> _file;
    ImageFormatCodec* _codec; // not owned
    std::unique_ptr<ReadImageFileInterface> _readFile;
    std::unique_ptr<ReadImageFileFrameInterface> _frame;
    std::unique_ptr<DataModel> _model;
    int32_t _frameIndex;
    bool _openedFromStream;
};

// The caller's handle on an image file opened for reading: identified with
// the session's codecs, with its first frame selected.
class FileReadDescriptor {
public:
    // Raises FileDescriptorException code 4 when no codec recognises the
    // file or its path is empty, 0 or 1 when the codec refuses it.
    explicit FileReadDescriptor(const FileSpecifier& file);
    // Another descriptor on the same file and frame; a descriptor opened on
    // a stream cannot be copied (code 3).
    FileReadDescriptor(const FileReadDescriptor& other);
    ~FileReadDescriptor();
    FileReadDescriptor& operator=(const FileReadDescriptor&) = delete;

    // The session's codec lookup.
    static int32_t identifyFile(const FileSpecifier& file, ImageFormatCodec*& codec);

    void close();
    int32_t getAccessType();
    void getSize(Size& size);
    DataModel* getDataModel();
    FormatCodecPropertySetIterator* getProperties();
    FormatCodecPropertyInterface* getProperty(int32_t id);
    RowProviderInterface* getRowProvider();

    FileReadDescriptorRep* getRepresentation() const { return _representation.get(); }
    // Null when the implementation is another.
    FileReadDescriptorImp* getImplementation() const;

private:
    FileReadDescriptor();

    std::unique_ptr<FileReadDescriptorRep> _representation;
};

// The rows of a frame, through its row iterator.
class ReadRowProviderImp : public RowProviderInterface {
public:
    // Takes the iterator, and starts it.
    ReadRowProviderImp(RowIteratorInterface* rows, const DataModel& model);
    ~ReadRowProviderImp() override;
    ReadRowProviderImp(const ReadRowProviderImp&) = delete;
    ReadRowProviderImp& operator=(const ReadRowProviderImp&) = delete;

    void getNextRow(DataBuffer& row) override;
    int32_t rowsRemaining() override;
    Size getSize() override;
    DataModel* getDataModel() override;
    bool hasRuns() override;
    bool getNextRun(int32_t& start, int32_t& length) override;
    void hint() override;
    int32_t getRunCount() override;
    int32_t getRowBytes() override;
    bool isValid() override;

private:
    std::unique_ptr<RowIteratorInterface> _rows;
    std::unique_ptr<DataModel> _model;
    int32_t _width;
    int32_t _height;
    int32_t _rowBytes;
    int32_t _rowsRemaining;
};

// A page source over a copy of the descriptor, which keeps the file open
// for as long as the source lives.
std::unique_ptr<PageSourceInterface> createPageSource(const FileReadDescriptor& file);

} // namespace Pixlore

#endif
