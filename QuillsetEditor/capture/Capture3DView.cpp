/*
 * Turns what the screen shows of the host's grid window into a new sheet of the open document. The
 * viewer's properties give the editor and the presenter; the presenter's window leads to the grid,
 * whose rectangle is captured into a temporary package. The editor then takes in that package, and
 * the last section is brought to the front. Each step needs the one before, so the first failure
 * ends the command.
 */
#include "QuillsetEditor/capture/Capture3DView.h"

#include "QuillsetEditor/capture/MarkupCapture.h"
#include "QuillsetEditor/capture/RasterKVXUtils.h"
#include "QuillsetEditor/capture/SnapshotCapture.h"
#include "QuillsetEditor/capture/SnapshotScreen.h"
#include "QuillsetEditor/editor/QuillsetEditorImp.h"
#include "host/interfaces/ViewerInterfaces.h"
#include "platform/com/ComPtr.h"

using Platform::ComBSTR;
using Platform::ComPtr;

namespace {

const char16_t kSheetName[] = u"3D Markup";

void setHandled(VARIANT_BOOL* handled)
{
    if (handled)
        *handled = VARIANT_TRUE;
}

// The VT_BYREF pointer of a viewer property; null when there is none.
template <class Getter>
void* byReference(Getter get)
{
    VARIANT value;
    VariantInit(&value);
    void* pointer = SUCCEEDED(get(&value)) && value.vt == VT_BYREF ? value.byref : nullptr;
    // VariantClear leaves alone what a VT_BYREF variant points to, so the pointer stays usable
    // afterwards. It is borrowed and not freed here.
    VariantClear(&value);
    return pointer;
}

} // namespace

HRESULT capture3DViewToMarkupSheet(IDispatch* viewer, VARIANT_BOOL* handled)
{
    ComPtr<IQvQuillsetViewerPrivate2> private2;
    if (!viewer || FAILED(private2.queryFrom(viewer)) || !private2)
        return E_INVALIDARG;
    auto* object =
        static_cast<QuillsetEditor*>(byReference([&](VARIANT* v) { return private2->get_Editor_CObject(v); }));
    // A missing editor or presenter counts as a command dealt with: handled is set and nothing is
    // captured. The failures further down leave handled as the caller set it.
    if (!object) {
        setHandled(handled);
        return S_OK;
    }
    auto* editor = dynamic_cast<QuillsetEditorImp*>(object);
    if (!editor)
        return E_FAIL;
    auto* presenter =
        static_cast<QvPresenter*>(byReference([&](VARIANT* v) { return private2->get_Presenter_CObject(v); }));
    if (!presenter) {
        setHandled(handled);
        return S_OK;
    }
    HWND presenterWindow = presenter->windowHandle();
    if (!presenterWindow)
        return E_POINTER;
    HWND grid = MarkupCapture::findGridControl(presenterWindow);
    if (!grid)
        return E_FAIL;
    LONG colours = 0;
    HRESULT hr = SnapshotCapture::checkColourDepth(colours);
    // S_FALSE warns the user with the colour count and then, like every answer but S_OK, ends the
    // capture before a temporary file is made.
    if (hr == S_FALSE)
        SnapshotScreen::warn(presenterWindow, 32902, {colours});
    if (hr != S_OK)
        return E_FAIL;

    ComPtr<IQvQuillsetViewer> quillset;
    if (FAILED(quillset.queryFrom(viewer)) || !quillset)
        return E_INVALIDARG;
    ComBSTR source;
    hr = quillset->get_SourcePath(source.put());
    if (FAILED(hr))
        return hr;
    std::u16string stem = MarkupCapture::packageStem(source.empty() ? std::u16string() : std::u16string(source.get()));
    // Both files are made here, exclusively, and left to the temp-file manager.
    std::u16string package, image;
    hr = editor->makeUniqueTempFile(stem, u".kvx", package);
    if (FAILED(hr))
        return hr;
    hr = editor->makeUniqueTempFile(u"Data Pane Markup", u".tif", image);
    if (FAILED(hr))
        return hr;
    RECT rect;
    // The rectangle comes in screen coordinates, which captureRectToPackage needs because it
    // copies from the screen's device context.
    if (!GetWindowRect(grid, &rect))
        return E_FAIL;
    if (rect.top >= rect.bottom || rect.left >= rect.right) {
        setHandled(handled);
        return S_FALSE;
    }
    RasterKVXUtils utils;
    hr = utils.captureRectToPackage(kSheetName, u"TIFF", rect, package, image);
    if (FAILED(hr))
        return hr;
    ComBSTR none(u""), file(package), name(kSheetName);
    hr = editor->dropFile(none.get(), none.get(), file.get(), VARIANT_FALSE, name.get(), VARIANT_FALSE);
    if (FAILED(hr))
        return hr;
    ComBSTR last;
    // Asked only after the drop, so that the sheet just added can be among the sections.
    hr = SnapshotScreen::lastSection(private2.get(), last);
    if (FAILED(hr))
        return hr;
    hr = SnapshotScreen::showSection(*editor, last.get());
    if (FAILED(hr))
        return hr;
    setHandled(handled);
    return S_OK;
}
