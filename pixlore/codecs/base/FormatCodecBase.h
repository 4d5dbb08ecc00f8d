#ifndef PIXLORE_CODECS_BASE_FORMATCODECBASE_H
#define PIXLORE_CODECS_BASE_FORMATCODECBASE_H

#include "pixlore/codecs/ImageFormatCodec.h"

#include <cstdint>

namespace Pixlore {

// The codec texts a codec names itself with, as string ids.
struct FormatCodecTexts {
    static constexpr int32_t kNoText = -1;

    int32_t formatName;
    int32_t formatDescription;
    // The outside library's text; kNoText answers the empty narrow text.
    int32_t libraryVersion;
    // The extension of each index; any other index answers otherExtension.
    const int32_t* extensions;
    int32_t extensionCount;
    int32_t otherExtension;
};

// What the codecs of the library answer alike: their version from their
// version text, reading and writing, creation probed by an exclusive create,
// never the fallback format, both reserved flags clear, their names from
// their texts, and read files opened without a resolver, or again from the
// other file's specifier.
class FormatCodecBase : public ImageFormatCodec {
public:
    void getVersion(int32_t& major, int32_t& minor, int32_t& build) const override;
    void getApiVersion(int32_t& major, int32_t& minor) const override;
    int32_t getAccessFlags() const override;
    bool canCreateFile(const FileSpecifier& target) const override;
    bool isFallbackFormat() const override;
    bool reservedFlagA() const override;
    bool reservedFlagB() const override;
    int32_t getFileExtensionCount() const override;
    bool getFileExtension(int32_t index, StringBuffer& text) const override;
    bool getFormatName(StringBuffer& text) const override;
    bool getFormatDescription(StringBuffer& text) const override;
    void getLibraryVersion(StringBuffer& text) const override;
    using ImageFormatCodec::openReadFile;
    // As with a resolver, without one.
    ReadImageFileInterface* openReadFile(const FileSpecifier& file) override;
    ReadImageFileInterface* reopenReadFile(const ReadImageFileInterface& other) override;

protected:
    // Both stay the caller's and must live as long as the codec.
    FormatCodecBase(const char* versionText, const FormatCodecTexts& texts);

private:
    const char* _versionText;
    const FormatCodecTexts* _texts;
};

} // namespace Pixlore

#endif
