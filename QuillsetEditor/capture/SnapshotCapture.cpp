/*
 * Turns a selected screen area into a sheet: captureToFile copies the pixels, reserves a numbered
 * temporary file and encodes the image over it, and dropSnapshot hands that file to the editor.
 * dropSnapshot needs the path and section name that captureToFile fills in, so the capture has to
 * succeed first. File numbers come from one process-wide counter guarded by a mutex.
 */
#include "QuillsetEditor/capture/SnapshotCapture.h"

#include "QuillsetEditor/capture/RasterKVXUtils.h"
#include "QuillsetEditor/editor/QuillsetEditor.h"
#include "platform/com/Bstr.h"
#include "platform/win/CodePage.h"
#include "platform/win/FileSystem.h"

#include <cerrno>
#include <fcntl.h>
#include <mutex>
#include <stdlib.h>
#include <unistd.h>

using Platform::ComBSTR;
using Platform::toUtf16;
using Platform::toUtf8;

namespace SnapshotCapture {

namespace {

constexpr int kLastNumber = 9998;

// Held through the whole search in reserveSnapshotFile, so two threads cannot work from the same
// counter value.
std::mutex counterLock;
int counter = 1;

struct ScreenContext {
    HDC screen = GetDC(nullptr);
    // Members are initialised in the order they are declared, so screen must stay above memory,
    // which is made from it.
    HDC memory = CreateCompatibleDC(screen);
    ~ScreenContext()
    {
        DeleteDC(memory);
        ReleaseDC(nullptr, screen);
    }
};

struct OwnedBitmap {
    HBITMAP bitmap;
    ~OwnedBitmap()
    {
        if (bitmap)
            DeleteObject(bitmap);
    }
};

} // namespace

HRESULT checkColourDepth(LONG& colours)
{
    HDC screen = GetDC(nullptr);
    int depth = GetDeviceCaps(screen, BITSPIXEL);
    ReleaseDC(nullptr, screen);
    colours = 0;
    if (depth <= 0)
        return E_FAIL;
    // A depth of 8 gives 1 << 8 = 256 colours, and 15 gives 32768.
    if (depth <= 15) {
        colours = LONG(1) << depth;
        return S_FALSE;
    }
    return S_OK;
}

HRESULT reserveSnapshotFile(const std::u16string& folder, std::u16string& path, std::u16string& sectionName)
{
    std::string base = toUtf8(folder);
    if (!base.empty() && base.back() != '/')
        base += '/';
    std::lock_guard<std::mutex> hold(counterLock);
    for (int number = counter; number <= kLastNumber; ++number) {
        std::string name = "Snapshot " + std::to_string(number);
        std::string candidate = base + name + ".tif";
        // O_EXCL makes the existence test and the creation one step: a name already taken fails
        // with EEXIST and the next number is tried, while another error ends the search.
        int descriptor = open(candidate.c_str(), O_WRONLY | O_CREAT | O_EXCL | O_NOFOLLOW | O_CLOEXEC, 0600);
        if (descriptor < 0) {
            if (errno == EEXIST)
                continue;
            return E_FAIL;
        }
        close(descriptor);
        // Moves on only after a success, so a failed call leaves the next one starting at the same
        // number.
        counter = number + 1;
        path = toUtf16(candidate);
        sectionName = toUtf16(name);
        return S_OK;
    }
    return E_FAIL;
}

HRESULT captureToFile(const SnapshotGeometry::Selection& selection, std::u16string& path,
                      std::u16string& sectionName)
{
    LONG w = 0, h = 0;
    SnapshotGeometry::selectionSize(selection, w, h);
    if (w <= 0 || h <= 0)
        return E_FAIL;
    POINT origin = SnapshotGeometry::captureOrigin(selection);
    RasterKVXUtils utils;
    // Declared before the bitmaps so that it is destroyed after them.
    ScreenContext context;
    OwnedBitmap copy{utils.captureScreenRect(context.memory, w, h, context.screen, origin.x, origin.y)};
    if (!copy.bitmap)
        return E_FAIL;
    char16_t folder[MAX_PATH + 1] = {};
    if (!GetTempPathW(MAX_PATH + 1, folder))
        return E_FAIL;
    std::u16string reserved, name;
    HRESULT result = reserveSnapshotFile(folder, reserved, name);
    if (FAILED(result))
        return result;
    OwnedBitmap section{utils.createDIBSection(copy.bitmap, nullptr, BI_RGB)};
    result = section.bitmap ? utils.encodeBitmapOverReservation(section.bitmap, u"TIFF", reserved, context.screen)
                            : E_FAIL;
    // The reserved file already exists on disk, so a failure has to remove it; path and
    // sectionName are set only on success.
    if (FAILED(result)) {
        unlink(toUtf8(reserved).c_str());
        return result;
    }
    path = reserved;
    sectionName = name;
    return S_OK;
}

HRESULT dropSnapshot(QuillsetEditor& editor, const std::u16string& insertAfter, const std::u16string& path,
                     const std::u16string& sectionName)
{
    ComBSTR after(insertAfter), none(u""), file(path), name(sectionName);
    HRESULT result = editor.dropFile(after.get(), none.get(), file.get(), VARIANT_TRUE, name.get(), VARIANT_TRUE);
    if (FAILED(result))
        return result;
    unlink(toUtf8(path).c_str());
    return result;
}

} // namespace SnapshotCapture
