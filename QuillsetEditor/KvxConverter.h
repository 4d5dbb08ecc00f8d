#ifndef QUILLSETEDITOR_KVXCONVERTER_H
#define QUILLSETEDITOR_KVXCONVERTER_H

#include "platform/com/ComTypes.h"

#include "kvxcore/strings/String.h"

#include <cstdint>
#include <string>

namespace KvxConverter {

// Turns an old single-stream drawing (a 2D stream behind a header below
// version 6.00, or a bare 2D stream of 6.00 or later) into a package of one
// sheet. Conversions of a process run one at a time.
class CKvxConverter {
public:
    static constexpr HRESULT kCannotOpenFile = -4;
    static constexpr HRESULT kNoCopyBuffer = -13;

    // (source, package to write, a path whose file name names the sheet,
    // "/a" ASCII, "/c" binary and compressed or "/b" binary output,
    // package password). 0 on success, E_FAIL for a refused input or
    // option or a failed conversion, kCannotOpenFile when the in-place copy
    // cannot open a file. A failed conversion leaves no file behind and the
    // package path as it was; the package may be the source itself.
    HRESULT Convert(const KVXCore::KVXString& sourcePath, const KVXCore::KVXString& packagePath,
                    const KVXCore::KVXString& sheetNamePath, const KVXCore::KVXString& options,
                    const KVXCore::KVXString& password);

    // A new file, created empty and private, in the temporary folder, whose
    // name begins with the prefix and ends with the suffix; recorded for
    // DeleteTempFiles. Throws KVXUnexpectedException.
    static std::string GetTempFile(const std::string& prefix, const std::string& suffix = std::string());
    // Removes every file recorded, last first.
    static void DeleteTempFiles();
    // The header type of the file (the package reader's header types); 5
    // for a file that cannot be read or is shorter than a header.
    static int32_t IdentifyInput(const std::string& path);

    // "{XXXXXXXX-XXXX-XXXX-XXXX-XXXXXXXXXXXX}" of the 16 bytes as a block
    // GUID holds them: three little-endian fields, then eight bytes.
    static std::string FormatGuid(const uint8_t bytes[16]);
    // Seconds since 1970 as local time, "2001-02-03T04:05:06.000" and the
    // zone ("Z" or "+01:00"); empty when it has no local time.
    static std::string FormatTime(int64_t seconds);
    // Keeps a 2D scale (with its shear terms) and the translation.
    static void FlattenTransform(double m[16]);
};

} // namespace KvxConverter

#endif
