#ifndef QUILLSETEDITOR_RASTER_RASTER2KVX_H
#define QUILLSETEDITOR_RASTER_RASTER2KVX_H

#include "kvxcore/base/Owner.h"
#include "kvxcore/strings/String.h"

#include <cstdint>
#include <memory>
#include <string>
#include <vector>

namespace Pixlore {
class FileSpecifier;
class ImageFormatCodec;
class ReadImageFileFrameInterface;
} // namespace Pixlore

namespace KVXToolkit {
class KVXPackageWriter;
class KVXResource;
class KVXSection;
class KVXSource;
} // namespace KVXToolkit

// Turns a raster image file into sheets that show it at its physical size on
// a matched paper.
class CRaster2KVX {
public:
    virtual ~CRaster2KVX() = default;
    // 0 when the package was written, a negative code otherwise.
    virtual int32_t Convert(const KVXCore::KVXString& imagePath, const KVXCore::KVXString& packagePath,
                            int32_t paperMode) = 0;
};

class CRaster2KVXImp : public CRaster2KVX {
public:
    enum Result : int32_t {
        kWritten = 0,
        kNoTempName = -1,
        kDescriptorCode0 = -7,
        kUnsupportedVariant = -8,
        kOtherFailure = -9,
        kDescriptorCode3 = -10,
        kDescriptorCode4 = -11,
        kNotRecognised = -12,
        kDamaged = -13,
    };

    // A row of a paper table; a table ends with a row of match width 0.
    struct PaperRow {
        double matchWidth;
        double matchHeight;
        double paperWidth;
        double paperHeight;
        int32_t millimetres; // 1 millimetres, 0 inches
    };

    // Picks a paper row for an image of s x l millimetres (portrait).
    class _FindIFace {
    public:
        virtual ~_FindIFace() = default;
        virtual void Init(double s, double l);
        virtual void Consider(const PaperRow& row) = 0;
        virtual bool WantsMore() const = 0;

        double tolerance = 0;
        double s = 0;
        double l = 0;
        const PaperRow* best = nullptr;

    protected:
        bool fits(const PaperRow& row) const;
    };
    // The first fitting row: the smallest paper within the tolerance.
    class CSmallestMatch : public _FindIFace {
    public:
        void Consider(const PaperRow& row) override;
        bool WantsMore() const override;
    };
    // Goes on while each fitting row is at least as close in one side.
    class CClosestMatch : public _FindIFace {
    public:
        void Init(double s, double l) override;
        void Consider(const PaperRow& row) override;
        bool WantsMore() const override;

    private:
        double _bestWidth = 0;
        double _bestHeight = 0;
        bool _stop = false;
    };

    // The table choice: full, metric or inch rows.
    enum PaperSet : int32_t { kFullTable = 0, kMetricTable = 1, kInchTable = 2 };
    static const PaperRow* Table(int32_t set);
    // The settings, read from the registry once per process.
    static _FindIFace* GetMatcher();
    static const PaperRow* GetPaperTable();
    // The locale's measurement system: 3 metric, 2 otherwise.
    static int32_t LocalePaperMode();
    // The table by locale; full when the locale cannot be read.
    static int32_t LocalePaperSet();

    struct PaperSize {
        int32_t millimetres = 1;
        double imageWidth = 0;
        double imageHeight = 0;
        double paperWidth = 0;
        double paperHeight = 0;
    };
    // With an explicit table and matcher (the settings' when none is given).
    static void MatchPaper(const CRaster2KVXImp& converter, double s, double l, double& width, double& height,
                           int32_t& millimetres, const PaperRow* table = nullptr, _FindIFace* matcher = nullptr);
    static PaperSize ComputePaperSize(CRaster2KVXImp& converter, const PaperRow* table = nullptr,
                                      _FindIFace* matcher = nullptr);

    struct SourceFileFacts {
        std::string creationTime;
        std::string modificationTime;
        KVXCore::KVXString path;
        KVXCore::KVXString fileName;
    };
    static void GetSourceFileFacts(SourceFileFacts& facts, const KVXCore::KVXString& imagePath);
    // The UTC time as "2001-02-03T04:05:06.000"; the current time when none.
    static std::string TimeText(const int64_t* secondsSince1970);
    // Adds the sheet of one image to the writer. The bytes must live until
    // the package is written.
    static void WriteSheet(CRaster2KVXImp& converter, KVXToolkit::KVXPackageWriter& writer,
                           const KVXToolkit::KVXSource& source, const SourceFileFacts& facts, const uint8_t* bytes,
                           size_t size, const KVXCore::KVXString& mimeType, int32_t pageNumber);

    explicit CRaster2KVXImp(const KVXCore::KVXString& name = KVXCore::KVXString());
    ~CRaster2KVXImp() override;

    int32_t Convert(const KVXCore::KVXString& imagePath, const KVXCore::KVXString& packagePath,
                    int32_t paperMode) override;
    // Adds the image's sheets to a writer the caller writes; the bytes they
    // read stay with the converter until it is destroyed. The result codes
    // of Convert; nothing is added on failure. An image becomes a sheet only
    // once it decodes to its last row.
    int32_t AddSheets(const KVXCore::KVXString& imagePath, KVXToolkit::KVXPackageWriter& writer,
                      const KVXToolkit::KVXSource& source, int32_t paperMode);
    // Why the last Convert or AddSheets failed, for the caller's message;
    // empty after a success.
    const std::string& failureReason() const { return _failure; }

    // Empty when the frame's rows all decode, else why they do not.
    static std::string FrameDecodeFailure(Pixlore::ReadImageFileFrameInterface& frame,
                                          const Pixlore::FileSpecifier& file, uint64_t fileBytes);
    // Empty when every full-resolution page of the TIFF decodes, else why not.
    static std::string TiffDecodeFailure(const uint8_t* bytes, size_t size);

    // Image facts, for the sheet and the paper.
    KVXCore::KVXString name;
    int32_t paperMode = 2;
    bool inches = true;
    int32_t width = 0;
    int32_t height = 0;
    float xDensity = 0;
    float yDensity = 0;
    int32_t densityUnit = 2; // 2 per inch, 3 per centimetre
    uint8_t bitsPerPixel = 0;

    // The single-page TIFF facts; false for a file whose directory lies
    // outside it.
    bool ReadTiffFacts(const uint8_t* bytes, size_t size, bool& multiPage);
    // One sheet per full-resolution page; the number of sheets made.
    int32_t SplitTiffPages(KVXToolkit::KVXPackageWriter& writer, const KVXToolkit::KVXSource& source,
                           const SourceFileFacts& facts, const std::vector<uint8_t>& file);

private:
    int32_t _codecPath(const KVXCore::KVXString& imagePath, KVXToolkit::KVXPackageWriter& writer,
                       const KVXToolkit::KVXSource& source, const SourceFileFacts& facts, uint64_t fileBytes);
    // The bytes of a regular file; false with the reason kept.
    bool _readFile(const KVXCore::KVXString& path, std::vector<uint8_t>& bytes);
    int32_t _fail(int32_t code, std::string reason);

    std::string _failure;

public:
    // The sheets made and every block they read from, kept until the
    // converter ends: the package is written before that.
    struct Sheets : KVXCore::KVXOwner {
        std::vector<KVXToolkit::KVXSection*> list;
        // The sheets' images, whose streams are ours until the writer takes them.
        std::vector<KVXToolkit::KVXResource*> images;
        ~Sheets() override;
    };
    Sheets sheets;
    std::vector<std::unique_ptr<std::vector<uint8_t>>> blocks;
};

#endif
