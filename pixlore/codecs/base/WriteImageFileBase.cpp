/*
 * Collects the description of an image to write and checks it against the rows before a codec
 * writes anything. The target is set first, the frame's setters fill in the description, and
 * writeFrame compares both sides and passes them to the codec's _writeFrame. A file takes one
 * frame, and the written flag, once set, also refuses a new target.
 */
#include "pixlore/codecs/base/WriteImageFileBase.h"

#include "pixlore/codecs/FormatCodecError.h"
#include "pixlore/codecs/RowIteratorInterface.h"

#include <cstring>

namespace Pixlore {

WriteImageFileFrameBase::WriteImageFileFrameBase()
    : _height(0), _width(0), _colorModelKind(0), _bitsPerPixel(0), _bitsUsedPerPixel(0), _paletteCount(0),
      _palette{}
{
}

void WriteImageFileFrameBase::setSize(int32_t height, int32_t width)
{
    _height = height;
    _width = width;
}

void WriteImageFileFrameBase::setColorModelKind(int32_t kind)
{
    _colorModelKind = kind;
}

void WriteImageFileFrameBase::setBitsPerPixel(int32_t bits)
{
    _bitsPerPixel = bits;
}

void WriteImageFileFrameBase::setBitsUsedPerPixel(int32_t bits)
{
    _bitsUsedPerPixel = bits;
}

void WriteImageFileFrameBase::setPaletteCount(int32_t count)
{
    if (count >= 1 && count <= kMaxPaletteEntries)
        _paletteCount = count;
}

void WriteImageFileFrameBase::setPalette(const uint8_t* rgb)
{
    // The count set so far decides how much is read, so setPaletteCount has to come first; with a
    // count of 0 nothing is copied.
    if (rgb)
        std::memcpy(_palette, rgb, static_cast<size_t>(3 * _paletteCount));
}

bool WriteImageFileFrameBase::isReady() const
{
    return _height > 0 && _width > 0 && _bitsPerPixel > 0;
}

int64_t WriteImageFileFrameBase::packedRowBytes() const
{
    // Rounds up to whole bytes, in 64 bits against overflow: 10 pixels of 1 bit take 17 / 8 = 2
    // bytes, of 24 bits 247 / 8 = 30.
    return (int64_t(_bitsPerPixel) * _width + 7) / 8;
}

WriteImageFileBase::WriteImageFileBase(ImageFormatCodec* codec, const char* multipleFramesText)
    : _codec(codec), _written(false), _multipleFramesText(multipleFramesText)
{
}

ImageFormatCodec* WriteImageFileBase::getCodec() const
{
    return _codec;
}

bool WriteImageFileBase::setFileSpecifier(const FileSpecifier& target)
{
    if (_written || target.type() != FileSpecifier::kFileSystemPath || target.path().isEmpty())
        return false;
    if (!_openTarget(target))
        return false;
    // Stored only once the target was opened, so a refused one leaves the earlier specifier in
    // place.
    _target = target;
    return true;
}

const FileSpecifier& WriteImageFileBase::getFileSpecifier() const
{
    return _target;
}

int32_t WriteImageFileBase::getFrameCount() const
{
    return 1;
}

FileSpecifier WriteImageFileBase::copyFileSpecifier(int32_t) const
{
    return _target;
}

int32_t WriteImageFileBase::writeFrame(WriteImageFileFrameInterface* frame, RowIteratorInterface* rows)
{
    using namespace FormatCodecError;
    if (!frame || !rows)
        raise(kNullParameterText, kNullParameter);
    // From here on only the codec's own frame type is used, as the interface offers no way to read
    // the description back.
    WriteImageFileFrameBase* own = _ownFrame(frame);
    if (!own)
        raise(kInvalidFrameText, kInvalidFrame);
    if (!own->isReady())
        raise(kPropertiesNotSetText, kPropertiesNotSet);
    if (rows->getWidth() < 1 || rows->getRowCount() < 1)
        raise(kInvalidRowDimensionsText, kInvalidRowDimensions);
    // Rows shorter than the frame's would be read past their end.
    if (rows->getWidth() != own->frameWidth() || rows->getRowCount() != own->frameHeight() ||
        rows->getBytesPerRow() < own->packedRowBytes())
        raise(kRowsMismatchText, kRowsMismatch);
    // The codec judges a description already known to be ready and to match the rows, so it need
    // not repeat those checks.
    if (!_canWriteFrame(*own))
        raise(kParametersMismatchText, kParametersMismatch);
    // Tested last, so a call with wrong arguments reports those even on a file already written,
    // and a call refused by an earlier check does not use up the frame.
    if (_written)
        raise(_multipleFramesText, kMultipleFrames);
    // The file's one frame is spent whether or not writing it succeeds: what
    // a failed write left is never written over.
    _written = true;
    return _writeFrame(*own, *rows);
}

} // namespace Pixlore
