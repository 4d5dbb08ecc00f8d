#ifndef QUILLSETEDITOR_KVXCONVERTER_H
#define QUILLSETEDITOR_KVXCONVERTER_H

#include "platform/com/ComTypes.h"

namespace KvxConverter {

// Turns an old single-stream drawing file into a package.
class CKvxConverter {
public:
    static constexpr HRESULT kCannotOpenFile = -4;
    static constexpr HRESULT kNoCopyBuffer = -13;

    // (source, output package, a path whose file name names the source
    // document, options, package password). The converter itself is not
    // built yet: a source that cannot be opened gives kCannotOpenFile, any
    // other E_NOTIMPL, and the output is left as it was.
    HRESULT Convert(LPCWSTR sourcePath, LPCWSTR outputPath, LPCWSTR sourceName, LPCWSTR options,
                    LPCWSTR password);
};

} // namespace KvxConverter

#endif
