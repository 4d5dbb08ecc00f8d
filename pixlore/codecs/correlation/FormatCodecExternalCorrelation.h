#ifndef PIXLORE_CODECS_CORRELATION_FORMATCODECEXTERNALCORRELATION_H
#define PIXLORE_CODECS_CORRELATION_FORMATCODECEXTERNALCORRELATION_H

#include "pixlore/codecs/properties/FormatCodecCorrelation.h"
#include "pixlore/runtime/FileSpecifier.h"

#include <cstdint>
#include <string>

namespace Pixlore {

class ImageFormatCodec;
class SideFileResolver;

// A correlation kept in a file beside the image. A read frame gives it the
// image size and has it load; a write frame has a filled one save itself
// beside the new image.
class FormatCodecExternalCorrelation : public FormatCodecCorrelation {
public:
    virtual void getFileSpecifier(FileSpecifier& sideFile) const = 0;
    virtual void getFolder(FileSpecifier& folder) const = 0;
    virtual void getFileName(StringBuffer& name) const = 0;
    virtual void getExtension(StringBuffer& extension) const = 0;
    virtual void setFileName(const StringBuffer& name) = 0;
    virtual void setFolder(const FileSpecifier& folder) = 0;
    // Reads the side file while the values are marked valid, clearing the
    // mark first; a file that does not give values leaves it clear. Never throws.
    virtual void load() = 0;
    // Writes the side file; raises FileIOException (code 5) on failure.
    virtual void save() = 0;
    virtual void setOrientationMode(int32_t mode) = 0;
    virtual void setImageSize(int32_t height, int32_t width) = 0;
    virtual void setBitsPerPixel(int32_t bits) = 0;
};

// The path and image facts every side file shares. Its own load and save do
// nothing.
class FormatCodecExternalCorrelationBase : public FormatCodecExternalCorrelation {
public:
    FormatCodecPropertyInterface* clone() const override;

    void getFileSpecifier(FileSpecifier& sideFile) const override;
    void getFolder(FileSpecifier& folder) const override;
    void getFileName(StringBuffer& name) const override;
    void getExtension(StringBuffer& extension) const override;
    // Only the base name of the text is kept.
    void setFileName(const StringBuffer& name) override;
    // The folder's path names a folder whether or not it ends in a separator.
    void setFolder(const FileSpecifier& folder) override;
    void load() override;
    void save() override;
    void setOrientationMode(int32_t mode) override;
    void setImageSize(int32_t height, int32_t width) override;
    void setBitsPerPixel(int32_t bits) override;
    // Joins folder, name and extension into the side file's path; nothing
    // while the name or the extension is empty.
    virtual void rebuildPath();
    // Cuts the side file's path into folder, name and extension.
    virtual void splitPath();

    // What the side file is set on: values that callers set mark it valid
    // for the world and resource files.
    void setOrigin(const Point3d& origin) override;
    void setScale(const Vector2d& scale) override;
    void setRotation(const double& rotation) override;
    void setPixelSize(const Vector2d& pixelSize) override;
    void setUnits(int32_t units) override;

protected:
    // Invalid, with no side file and no image.
    explicit FormatCodecExternalCorrelationBase(bool settersMarkValid);

    // Reading form: the side file with that extension beside the image,
    // found through the resolver when there is one; valid when it can be read.
    void _findBeside(ImageFormatCodec* codec, const FileSpecifier& image, SideFileResolver* resolver,
                     const char16_t* extension);
    // Writing form: the side file with that extension beside the image.
    void _placeBeside(const FileSpecifier& image, const std::u16string& extension);
    // Asks the resolver for the side file with that extension; true when it
    // gave one, which then is the side file's path.
    bool _resolve(const std::u16string& extension);
    static bool _isReadable(const std::u16string& path);
    // The side file's bytes when it holds from 1 to maxBytes bytes.
    bool _readWhole(size_t maxBytes, std::string& bytes) const;
    std::u16string _path;
    std::u16string _folder;
    std::u16string _name;
    std::u16string _extension;
    int32_t _orientationMode;
    int32_t _imageHeight;
    int32_t _imageWidth;
    int32_t _bitsPerPixel;
    ImageFormatCodec* _codec;     // not owned; reading form only
    SideFileResolver* _resolver;  // not owned, may be null
    FileSpecifier _image; // never replaced by the side file

private:
    bool _settersMarkValid;
};

} // namespace Pixlore

#endif
