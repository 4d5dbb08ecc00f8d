/*
 * Keeps the path of a side file in two forms, whole and cut into folder, name and extension, and
 * holds them in step. The reading form finds the whole path and cuts it with splitPath; the
 * writing form and the setters for folder and name fill in parts and join them with rebuildPath.
 * The valid flag starts clear and is set by a readable file when reading, or by the value setters
 * where the derived class asked for that.
 */
#include "pixlore/codecs/correlation/FormatCodecExternalCorrelation.h"

#include "pixlore/codecs/SideFileResolver.h"
#include "pixlore/codecs/base/CodecFile.h"
#include "pixlore/codecs/correlation/SideFilePath.h"

namespace Pixlore {

FormatCodecExternalCorrelationBase::FormatCodecExternalCorrelationBase(bool settersMarkValid)
    : _orientationMode(0), _imageHeight(0), _imageWidth(0), _bitsPerPixel(0), _codec(nullptr), _resolver(nullptr),
      _image(StringBuffer(), FileSpecifier::kFileSystemPath), _settersMarkValid(settersMarkValid)
{
    _valid = 0;
}

FormatCodecPropertyInterface* FormatCodecExternalCorrelationBase::clone() const
{
    // Copies this class's part only, so a derived class needs its own clone. The copy shares the
    // codec and resolver pointers, which must outlive its use of them.
    return new FormatCodecExternalCorrelationBase(*this);
}

void FormatCodecExternalCorrelationBase::getFileSpecifier(FileSpecifier& sideFile) const
{
    sideFile = wideFileSpecifier(_path);
}

void FormatCodecExternalCorrelationBase::getFolder(FileSpecifier& folder) const
{
    folder = wideFileSpecifier(_folder);
}

void FormatCodecExternalCorrelationBase::getFileName(StringBuffer& name) const
{
    name = wideText(_name);
}

void FormatCodecExternalCorrelationBase::getExtension(StringBuffer& extension) const
{
    extension = wideText(_extension);
}

void FormatCodecExternalCorrelationBase::setFileName(const StringBuffer& name)
{
    _name = wideTextOf(name);
    rebuildPath();
}

void FormatCodecExternalCorrelationBase::setFolder(const FileSpecifier& folder)
{
    _folder = wideTextOf(folder.path());
    // "scans" becomes "scans/", while an empty folder stays empty instead of turning into the root
    // "/".
    if (!_folder.empty() && _folder.back() != u'/')
        _folder += u'/';
    rebuildPath();
}

void FormatCodecExternalCorrelationBase::load() {}

void FormatCodecExternalCorrelationBase::save() {}

void FormatCodecExternalCorrelationBase::setOrientationMode(int32_t mode)
{
    _orientationMode = mode;
}

void FormatCodecExternalCorrelationBase::setImageSize(int32_t height, int32_t width)
{
    _imageHeight = height;
    _imageWidth = width;
}

void FormatCodecExternalCorrelationBase::setBitsPerPixel(int32_t bits)
{
    _bitsPerPixel = bits;
}

void FormatCodecExternalCorrelationBase::rebuildPath()
{
    // Until both are known, the old path stays as it is.
    if (_name.empty() || _extension.empty())
        return;
    // A name given with a folder or an extension keeps only its base name.
    _name = SideFilePath::split(_name).name;
    _path = SideFilePath{_folder, _name, _extension}.join();
    _folder = SideFilePath::split(_path).folder;
}

void FormatCodecExternalCorrelationBase::splitPath()
{
    SideFilePath parts = SideFilePath::split(_path);
    _folder = parts.folder;
    _name = parts.name;
    _extension = parts.extension;
}

void FormatCodecExternalCorrelationBase::setOrigin(const Point3d& origin)
{
    FormatCodecCorrelation::setOrigin(origin);
    if (_settersMarkValid)
        _valid = 1;
}

void FormatCodecExternalCorrelationBase::setScale(const Vector2d& scale)
{
    FormatCodecCorrelation::setScale(scale);
    if (_settersMarkValid)
        _valid = 1;
}

void FormatCodecExternalCorrelationBase::setRotation(const double& rotation)
{
    FormatCodecCorrelation::setRotation(rotation);
    if (_settersMarkValid)
        _valid = 1;
}

void FormatCodecExternalCorrelationBase::setPixelSize(const Vector2d& pixelSize)
{
    FormatCodecCorrelation::setPixelSize(pixelSize);
    // loadSideFileCorrelations can call this before load, so the mark may be set although no file
    // was found; the resource file's load therefore tests the path and the file itself.
    if (_settersMarkValid)
        _valid = 1;
}

void FormatCodecExternalCorrelationBase::setUnits(int32_t units)
{
    FormatCodecCorrelation::setUnits(units);
    if (_settersMarkValid)
        _valid = 1;
}

void FormatCodecExternalCorrelationBase::_findBeside(ImageFormatCodec* codec, const FileSpecifier& image,
                                                     SideFileResolver* resolver, const char16_t* extension)
{
    _codec = codec;
    _resolver = resolver;
    _image = image;
    // When there is a resolver it alone decides, with no fallback to the image's own folder.
    // Without one, "maps/a.tif" and ".res" give "maps/a.res", and an image that is not a
    // file-system path gets no side file.
    if (resolver) {
        if (!_resolve(extension))
            return;
    } else if (image.type() != FileSpecifier::kFileSystemPath) {
        return;
    } else {
        SideFilePath parts = SideFilePath::split(wideTextOf(image.path()));
        parts.extension = extension;
        _path = parts.join();
    }
    // The resolver may name a file in another folder or with another name, so the parts are taken
    // from the path found.
    splitPath();
    _valid = _isReadable(_path) ? 1 : 0;
}

void FormatCodecExternalCorrelationBase::_placeBeside(const FileSpecifier& image, const std::u16string& extension)
{
    // No file is looked for here: the path is only prepared, and the valid flag is left alone.
    _image = image;
    SideFilePath parts = SideFilePath::split(wideTextOf(image.path()));
    _folder = parts.folder;
    _name = parts.name;
    _extension = extension;
    rebuildPath();
}

bool FormatCodecExternalCorrelationBase::_resolve(const std::u16string& extension)
{
    FileSpecifier found(StringBuffer(), FileSpecifier::kFileSystemPath);
    // Needs _codec, _image and a non-null _resolver set beforehand; _path changes only on success.
    if (!_resolver->resolve(_codec, _image, wideText(extension), found))
        return false;
    _path = wideTextOf(found.path());
    return true;
}

bool FormatCodecExternalCorrelationBase::_isReadable(const std::u16string& path)
{
    CodecInputFile file;
    return !path.empty() && file.open(wideFileSpecifier(path));
}

bool FormatCodecExternalCorrelationBase::_readWhole(size_t maxBytes, std::string& bytes) const
{
    CodecInputFile file;
    if (_path.empty() || !file.open(wideFileSpecifier(_path)))
        return false;
    int64_t size = file.size();
    // A file that is too large is refused, not cut off.
    if (size < 1 || static_cast<uint64_t>(size) > maxBytes)
        return false;
    bytes.resize(static_cast<size_t>(size));
    // A file that shrank meanwhile is read as far as it goes.
    int64_t got = file.read(&bytes[0], bytes.size());
    if (got < 1)
        return false;
    // If 100 bytes were expected and 60 came, the text is cut to 60 so that no filler is left at
    // its end.
    bytes.resize(static_cast<size_t>(got));
    return true;
}

} // namespace Pixlore
