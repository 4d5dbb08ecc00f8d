/*
 * Reads and writes the placement of an image as six numbers, one to a line, that map pixel centres
 * to model coordinates. The reading constructor looks for a file under extensions made from the
 * image's own and sets _valid when it finds one; the writing constructor settles on a single
 * extension. load() turns the numbers into lower-left corner, pixel size and rotation, and save()
 * computes them back from the same inherited fields, so both must keep the same line order and the
 * same half-pixel steps. load() reports failure by leaving _valid at 0, save() by throwing.
 */
#include "pixlore/codecs/correlation/FormatCodecWorldCorrelation.h"

#include "pixlore/codecs/CodecText.h"
#include "pixlore/codecs/correlation/SideFilePath.h"
#include "pixlore/codecs/correlation/SideFileText.h"
#include "pixlore/codecs/correlation/SideFileWriter.h"
#include "pixlore/runtime/PIXLOREException.h"

#include <algorithm>
#include <cmath>

namespace Pixlore {

namespace {

const int32_t kNameText = 15121;
const int32_t kWriteError = 5;

// Extensions in capitals get their world files in capitals, as a file
// system that tells cases apart needs.
bool isUpperCase(const std::u16string& extension)
{
    bool letters = false;
    for (char16_t c : extension) {
        if (c >= u'a' && c <= u'z')
            return false;
        letters = letters || (c >= u'A' && c <= u'Z');
    }
    // An extension without any letters, such as ".001" or an empty one, counts as small.
    return letters;
}

std::u16string lettersOf(const std::u16string& extension)
{
    return !extension.empty() && extension.front() == u'.' ? extension.substr(1) : extension;
}

// Where the line after the one starting at `at` starts: past the first line
// feed (a carriage return in a text without line feeds) and every line break
// after it; npos when there is no further line.
size_t nextLine(const std::string& text, size_t at)
{
    char lineEnd = text.find('\n') != std::string::npos ? '\n' : '\r';
    size_t end = text.find(lineEnd, at);
    if (end == std::string::npos)
        return std::string::npos;
    size_t next = text.find_first_not_of("\r\n", end);
    // With nothing but line breaks left, the size of the text is returned, which the bounds test
    // in readSixLines takes as the end.
    return next == std::string::npos ? text.size() : next;
}

// The six numbers, one at the start of each line; lines of nothing but
// blanks do not count.
bool readSixLines(const std::string& text, double values[6])
{
    SideFileText reader(text);
    size_t line = 0;
    for (int index = 0; index < 6; ++index) {
        // readDouble passes line breaks by itself, so blank lines must be skipped here first. In "
        // \n5\n" it would take the 5 while line still marks the blank line, and nextLine would
        // then lead to the same 5 again.
        for (;;) {
            if (line == std::string::npos || line >= text.size())
                return false;
            reader.setPosition(line);
            reader.skipBlanks();
            if (!reader.atEnd() && reader.peek() != '\n' && reader.peek() != '\r')
                break;
            line = nextLine(text, line);
        }
        if (!reader.readDouble(values[index]) || !std::isfinite(values[index]))
            return false;
        // Counted from the start of the line, so whatever follows the number on it is ignored.
        line = nextLine(text, line);
    }
    return true;
}

} // namespace

FormatCodecWorldCorrelation::FormatCodecWorldCorrelation(ImageFormatCodec* codec, const FileSpecifier& image,
                                                         SideFileResolver* resolver)
    : FormatCodecExternalCorrelationBase(true)
{
    _loadTexts(kNameText);
    _codec = codec;
    _resolver = resolver;
    _image = image;
    // Without a file-system path there is no folder to look in, so only the resolver can supply
    // the file, and it is asked for this one extension alone.
    if (image.type() != FileSpecifier::kFileSystemPath) {
        if (resolver && _resolve(u".WLD")) {
            splitPath();
            _valid = 1;
        }
        return;
    }
    _findCandidate(image);
}

FormatCodecWorldCorrelation::FormatCodecWorldCorrelation(const FileSpecifier& image)
    : FormatCodecExternalCorrelationBase(true)
{
    _loadTexts(kNameText);
    _placeBeside(image, writtenExtension(SideFilePath::split(wideTextOf(image.path())).extension));
}

FormatCodecPropertyInterface* FormatCodecWorldCorrelation::clone() const
{
    return new FormatCodecWorldCorrelation(*this);
}

std::u16string FormatCodecWorldCorrelation::writtenExtension(const std::u16string& imageExtension)
{
    // The first letter, the last letter and the marker make the extension: ".jpeg" gives ".jgw"
    // and ".TIF" gives ".TFW". With fewer than two letters the general extension is used.
    std::u16string letters = lettersOf(imageExtension);
    char16_t marker = isUpperCase(imageExtension) ? u'W' : u'w';
    if (letters.size() < 2)
        return isUpperCase(imageExtension) ? u".WLD" : u".wld";
    return std::u16string{u'.', letters.front(), letters.back(), marker};
}

std::vector<std::u16string> FormatCodecWorldCorrelation::readCandidates(const std::u16string& imageExtension)
{
    std::u16string letters = lettersOf(imageExtension);
    bool upper = isUpperCase(imageExtension);
    char16_t marker = upper ? u'W' : u'w';
    // Three letters after the dot keep their first two, so ".png" gives ".pnw"; other lengths get
    // the marker appended, so ".jpeg" gives ".jpegw".
    std::u16string second = imageExtension.size() == 4 ? std::u16string{u'.', letters[0], letters[1], marker}
                                                        : imageExtension + marker;
    std::vector<std::u16string> candidates;
    for (const std::u16string& candidate : {writtenExtension(imageExtension), second,
                                           std::u16string(upper ? u".WLD" : u".wld")}) {
        bool seen = std::any_of(candidates.begin(), candidates.end(),
                                [&](const std::u16string& c) { return equalIgnoringAsciiCase(c, candidate); });
        // For an image named ".wld" the general extension would lead back to the image itself,
        // which would then be read as its own world file.
        if (!seen && !equalIgnoringAsciiCase(candidate, imageExtension))
            candidates.push_back(candidate);
    }
    return candidates;
}

void FormatCodecWorldCorrelation::_findCandidate(const FileSpecifier& image)
{
    std::u16string imagePath = wideTextOf(image.path());
    if (imagePath.empty())
        return;
    SideFilePath beside = SideFilePath::split(imagePath);
    for (const std::u16string& candidate : readCandidates(beside.extension)) {
        if (_resolver) {
            if (!_resolve(candidate))
                continue;
        } else {
            _path = SideFilePath{beside.folder, beside.name, candidate}.join();
        }
        // A path that was resolved or put together need not exist, so the search goes on until one
        // can be read.
        if (_isReadable(_path)) {
            _valid = 1;
            break;
        }
    }
    splitPath();
}

void FormatCodecWorldCorrelation::load()
{
    if (!_valid)
        return;
    _valid = 0;
    std::string text;
    double v[6];
    if (!_readWhole(kMaxFileBytes, text) || !readSixLines(text, v) || _imageHeight <= 0 || _imageWidth <= 0)
        return;
    // The numbers run by matrix column: the x and y step for one pixel to the right (a, d), the
    // same for one row down (b, e), then the centre of the upper-left pixel (c, f).
    double a = v[0], d = v[1], b = v[2], e = v[3], c = v[4], f = v[5];
    // The image is not skewed: a rotation row that disagrees with the other
    // in sign is taken as a rotation.
    if ((b > 0 && d < 0) || (b < 0 && d > 0))
        b = -b;
    double height = _imageHeight, width = _imageWidth;
    auto model = [&](double i, double j) { return Point2d(a * i + b * j + c, d * i + e * j + f); };
    // Half a pixel leads from a centre to the outer corner. With a = 2, e = -2, b = d = 0, c =
    // 1001, f = 5000 and 100 rows the corner is (1001 - 1, 5000 - 2 * 99.5) = (1000, 4801).
    Point2d lowerLeft = model(-0.5, height - 0.5);
    Vector2d bottom = model(width - 0.5, height - 0.5) - lowerLeft;
    Vector2d left = model(-0.5, -0.5) - lowerLeft;
    Vector2d pixelSize(bottom.length() / width, left.length() / height);
    if (!(pixelSize.x > 0 && pixelSize.y > 0 && std::isfinite(pixelSize.x) && std::isfinite(pixelSize.y) &&
          std::isfinite(lowerLeft.x) && std::isfinite(lowerLeft.y)))
        return;
    double rotation = bottom.angleTo(Vector2d(1, 0));
    // For a bottom edge that falls to the right the angle is counted the other way round, so 30
    // degrees becomes 330.
    if (bottom.y < 0)
        rotation = 2 * M_PI - rotation;
    _origin.x = lowerLeft.x;
    _origin.y = lowerLeft.y;
    _scale = Vector2d(1, 1);
    _pixelSize = pixelSize;
    _rotation = rotation;
    _units = 0;
    _valid = 1;
}

void FormatCodecWorldCorrelation::save()
{
    // The file has no line for the scale, so it goes into the pixel size; load() accordingly sets
    // the scale to 1.
    double sx = _pixelSize.x * _scale.x, sy = _pixelSize.y * _scale.y;
    double a = std::cos(_rotation) * sx, d = std::sin(_rotation) * sx;
    // e carries the minus sign because rows count downwards while y grows upwards.
    double b = std::sin(_rotation) * sy, e = -std::cos(_rotation) * sy;
    double lastRow = _imageHeight - 0.5;
    // Undoes the corner step of load(): origin (1000, 4801), a = 2, e = -2 and 100 rows give c =
    // 1000 + 1 = 1001 and f = 4801 + 199 = 5000.
    double c = _origin.x + a / 2 - lastRow * b, f = _origin.y + d / 2 - lastRow * e;
    SideFileWriter writer;
    if (!writer.create(wideFileSpecifier(_path), _image))
        throwException<FileIOException>("File Create Error", kWriteError);
    std::string text, line;
    for (double value : {a, d, b, e, c, f}) {
        if (!SideFileText::formatFixed(value, 37, 14, line))
            throwException<FileIOException>("Unknown Error", kWriteError);
        text += line + "\n";
    }
    // The text gets its final name only in commit(); when this throws, the destructor of the
    // writer removes the temporary file.
    if (!writer.write(text.data(), text.size()) || !writer.commit())
        throwException<FileIOException>("Unknown Error", kWriteError);
}

} // namespace Pixlore
