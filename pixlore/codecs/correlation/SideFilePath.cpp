/*
 * Cuts paths into folder, name and extension, joins them again, and converts between the program's
 * text buffers and UTF-16 strings. Code that looks for a side file splits the image path, swaps
 * the extension and joins the parts; wideFileSpecifier then makes the result usable for opening
 * files.
 */
#include "pixlore/codecs/correlation/SideFilePath.h"

#include "pixlore/posix/CodePage.h"

#include <cstring>

namespace Pixlore {

namespace {

char16_t asciiLower(char16_t c)
{
    return c >= u'A' && c <= u'Z' ? char16_t(c - u'A' + u'a') : c;
}

} // namespace

SideFilePath SideFilePath::split(const std::u16string& path)
{
    SideFilePath parts;
    size_t slash = path.rfind(u'/');
    size_t nameStart = slash == std::u16string::npos ? 0 : slash + 1;
    parts.folder = path.substr(0, nameStart);
    size_t dot = path.rfind(u'.');
    // A dot in a folder name starts no extension: "/a.b/plan" gives "/a.b/", "plan" and an empty
    // extension.
    if (dot == std::u16string::npos || dot < nameStart) {
        parts.name = path.substr(nameStart);
    } else {
        parts.name = path.substr(nameStart, dot - nameStart);
        parts.extension = path.substr(dot);
    }
    return parts;
}

std::u16string SideFilePath::join() const
{
    std::u16string path = folder;
    // An empty folder gets no separator, as that would turn a relative path into one from the
    // root.
    if (!path.empty() && path.back() != u'/')
        path += u'/';
    path += name;
    if (!extension.empty() && extension.front() != u'.')
        path += u'.';
    path += extension;
    return path;
}

std::u16string wideTextOf(const StringBuffer& text)
{
    StringBuffer wide;
    CodePage::convertToWide(text, wide);
    std::u16string units;
    if (!wide.data() || wide.byteLength() < 2)
        return units;
    // Counts whole units only, so an odd last byte is dropped.
    units.resize(static_cast<size_t>(wide.byteLength()) / 2);
    std::memcpy(&units[0], wide.data(), units.size() * 2);
    return units.substr(0, units.find(char16_t(0)));
}

StringBuffer wideText(const std::u16string& text)
{
    std::u16string terminated = text;
    terminated.push_back(0);
    // The length is in bytes and includes the terminator: "ab" gives 6.
    return StringBuffer(static_cast<int32_t>(terminated.size() * 2), terminated.data(), StringBuffer::kUtf16);
}

FileSpecifier wideFileSpecifier(const std::u16string& path)
{
    return FileSpecifier(wideText(path), FileSpecifier::kFileSystemPath);
}

bool equalIgnoringAsciiCase(const std::u16string& a, const std::u16string& b)
{
    if (a.size() != b.size())
        return false;
    for (size_t index = 0; index < a.size(); ++index)
        if (asciiLower(a[index]) != asciiLower(b[index]))
            return false;
    return true;
}

} // namespace Pixlore
