#ifndef PIXLORE_FILES_FILEWRITEDESCRIPTOR_H
#define PIXLORE_FILES_FILEWRITEDESCRIPTOR_H

#include "pixlore/codecs/RowIteratorInterface.h"
#include "pixlore/models/PixelRegion.h"
#include "pixlore/runtime/FileSpecifier.h"

#include <cstdint>
#include <memory>

namespace Pixlore {

class DataModel;
class DataStreamInterface;
class FileReadDescriptor;
class FormatCodecPropertyInterface;
class FormatCodecPropertySetIterator;
class ImageFormatCodec;
class ProgressMonitor;
class RowProviderInterface;
class WriteImageFileFrameInterface;
class WriteImageFileInterface;

// The implementation behind a file write descriptor.
class FileWriteDescriptorRep {
public:
    virtual ~FileWriteDescriptorRep();
    // The codec's access flags.
    virtual int32_t construct(ImageFormatCodec* codec) = 0;
    virtual ImageFormatCodec* getCodec() = 0;
    virtual void getFileSpecifier(FileSpecifier& file) = 0;
    // False, keeping the old target, for an empty path or one the file refuses.
    virtual bool setFileSpecifier(const FileSpecifier& file) = 0;
    virtual bool setStream(DataStreamInterface* stream) = 0;
    // No frame when the codec cannot write the model at the size.
    virtual void createImageFrame(const DataModel& model, Size size) = 0;
    virtual bool isFrameReady() = 0;
    virtual FormatCodecPropertySetIterator* getProperties() = 0;
    virtual FormatCodecPropertyInterface* getPropertyByName(const StringBuffer& name) = 0;
    virtual FormatCodecPropertyInterface* getProperty(int32_t id) = 0;
    virtual bool setProperty(const FormatCodecPropertyInterface* property) = 0;
    // Every property of the file read, or none (the frame's are reset).
    virtual bool copyProperties(const FileReadDescriptor& source) = 0;
    // Takes the provider; the codec's status.
    virtual int32_t writeImageFrame(RowProviderInterface* provider) = 0;
};

// Writes one image file, or one stream, with one codec.
class FileWriteDescriptorImp : public FileWriteDescriptorRep {
public:
    FileWriteDescriptorImp();
    ~FileWriteDescriptorImp() override;
    FileWriteDescriptorImp(const FileWriteDescriptorImp&) = delete;
    FileWriteDescriptorImp& operator=(const FileWriteDescriptorImp&) = delete;

    int32_t construct(ImageFormatCodec* codec) override;
    ImageFormatCodec* getCodec() override;
    void getFileSpecifier(FileSpecifier& file) override;
    bool setFileSpecifier(const FileSpecifier& file) override;
    bool setStream(DataStreamInterface* stream) override;
    void createImageFrame(const DataModel& model, Size size) override;
    bool isFrameReady() override;
    FormatCodecPropertySetIterator* getProperties() override;
    FormatCodecPropertyInterface* getPropertyByName(const StringBuffer& name) override;
    FormatCodecPropertyInterface* getProperty(int32_t id) override;
    bool setProperty(const FormatCodecPropertyInterface* property) override;
    bool copyProperties(const FileReadDescriptor& source) override;
    int32_t writeImageFrame(RowProviderInterface* provider) override;

private:
    ImageFormatCodec* _codec; // not owned
    FileSpecifier _file;
    DataStreamInterface* _stream; // not owned
    std::unique_ptr<WriteImageFileInterface> _writeFile;
    std::unique_ptr<WriteImageFileFrameInterface> _frame; // goes before the file
    bool _streamMode;
};

// The caller's handle on a file being written.
class FileWriteDescriptor {
public:
    explicit FileWriteDescriptor(ImageFormatCodec* codec);
    virtual ~FileWriteDescriptor();
    FileWriteDescriptor(const FileWriteDescriptor&) = delete;
    FileWriteDescriptor& operator=(const FileWriteDescriptor&) = delete;

    static bool canWrite(ImageFormatCodec* codec, const DataModel& model, Size size);

    bool setFileSpecifier(const FileSpecifier& file);
    void createImageFrame(const DataModel& model, Size size);
    bool isFrameReady();
    FormatCodecPropertyInterface* getProperty(int32_t id);
    bool setProperty(const FormatCodecPropertyInterface* property);
    int32_t writeImageFrame(RowProviderInterface* provider);

    FileWriteDescriptorRep* getRepresentation() const { return _representation.get(); }

private:
    std::unique_ptr<FileWriteDescriptorRep> _representation;
};

// The rows of a provider (taken) as a codec pulls them: packed rows without
// padding, and progress told to the session's monitor a hundredth of the
// rows apart (every row below 100); the monitor can stop the writing.
class RowProviderToRowIterator : public RowIteratorInterface {
public:
    explicit RowProviderToRowIterator(RowProviderInterface* provider);
    ~RowProviderToRowIterator() override;
    RowProviderToRowIterator(const RowProviderToRowIterator&) = delete;
    RowProviderToRowIterator& operator=(const RowProviderToRowIterator&) = delete;

    int32_t getBytesPerRow() const override;
    void getRow(DataBuffer& row) override;
    bool next() override;
    int32_t getRowCount() const override;
    int32_t getWidth() const override;
    void start() override;
    // Lets the provider go.
    void finish() override;

private:
    void _fetch();

    std::unique_ptr<RowProviderInterface> _provider;
    DataBuffer _row;
    int32_t _packedRowBytes;
    int32_t _rowCount;
    int32_t _width;
    int32_t _rowsTaken;
    ProgressMonitor* _monitor; // not owned
    int32_t _interval;
    int32_t _sinceReport;
    bool _continue;
};

} // namespace Pixlore

#endif
