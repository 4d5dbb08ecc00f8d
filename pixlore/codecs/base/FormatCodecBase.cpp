/*
 * Answers a codec's general questions from two things it is built with: a version text, read again
 * at each request, and a table of string ids, loaded as text when asked for. The remaining answers
 * are fixed defaults that a codec class can override. Both ways of opening a read file here lead
 * to the overload that takes a resolver, which this class does not define.
 */
#include "pixlore/codecs/base/FormatCodecBase.h"

#include "pixlore/codecs/CodecText.h"
#include "pixlore/codecs/CodecVersion.h"
#include "pixlore/codecs/ReadImageFileInterface.h"
#include "pixlore/codecs/base/CodecFile.h"

namespace Pixlore {

FormatCodecBase::FormatCodecBase(const char* versionText, const FormatCodecTexts& texts)
    : _versionText(versionText), _texts(&texts)
{
}

void FormatCodecBase::getVersion(int32_t& major, int32_t& minor, int32_t& build) const
{
    readCodecVersion(_versionText, major, minor, build);
}

void FormatCodecBase::getApiVersion(int32_t& major, int32_t& minor) const
{
    readCodecApiVersion(_versionText, major, minor);
}

int32_t FormatCodecBase::getAccessFlags() const
{
    return kReads | kWrites;
}

bool FormatCodecBase::canCreateFile(const FileSpecifier& target) const
{
    return canCreateFileAt(target);
}

bool FormatCodecBase::isFallbackFormat() const
{
    return false;
}

bool FormatCodecBase::reservedFlagA() const
{
    return false;
}

bool FormatCodecBase::reservedFlagB() const
{
    return false;
}

int32_t FormatCodecBase::getFileExtensionCount() const
{
    return _texts->extensionCount;
}

bool FormatCodecBase::getFileExtension(int32_t index, StringBuffer& text) const
{
    // An index out of range never reaches the array: with two extensions, 0 and 1 are listed,
    // while -1 and 2 both load the other extension.
    const bool listed = index >= 0 && index < _texts->extensionCount;
    return loadCodecString(listed ? _texts->extensions[index] : _texts->otherExtension, text);
}

bool FormatCodecBase::getFormatName(StringBuffer& text) const
{
    return loadCodecString(_texts->formatName, text);
}

bool FormatCodecBase::getFormatDescription(StringBuffer& text) const
{
    return loadCodecString(_texts->formatDescription, text);
}

void FormatCodecBase::getLibraryVersion(StringBuffer& text) const
{
    // The marker is tested first because it is not a string id and must not be looked up.
    if (_texts->libraryVersion == FormatCodecTexts::kNoText)
        text = AsciiStringBuffer("");
    else
        loadCodecString(_texts->libraryVersion, text);
}

ReadImageFileInterface* FormatCodecBase::openReadFile(const FileSpecifier& file)
{
    return openReadFile(file, nullptr);
}

ReadImageFileInterface* FormatCodecBase::reopenReadFile(const ReadImageFileInterface& other)
{
    // Passes through the virtual one-argument overload, so a codec that overrides that one changes
    // reopening as well.
    return openReadFile(other.copyFileSpecifier(0));
}

} // namespace Pixlore
