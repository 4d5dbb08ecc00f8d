/*
 * Opens the input while the read file is being constructed and records the outcome in its valid
 * flag, so a failed open still yields an object, marked not valid.
 */
#include "pixlore/codecs/base/NativeReadFile.h"

#include "pixlore/codecs/base/CodecFile.h"
#include "pixlore/codecs/properties/FormatCodecPropertySet.h"

namespace Pixlore {

NativeReadFile::NativeReadFile(ImageFormatCodec* codec, const FileSpecifier& file,
                               std::unique_ptr<FormatCodecPropertySetIterator> correlations)
    : ReadImageFileBase(codec, file), _input(std::make_shared<CodecInputFile>()),
      _correlations(std::move(correlations))
{
    _valid = _input->open(file);
}

} // namespace Pixlore
