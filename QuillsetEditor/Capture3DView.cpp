/*
 * Answers E_NOTIMPL at once, touching neither of its two arguments.
 */
#include "QuillsetEditor/Capture3DView.h"

HRESULT capture3DViewToMarkupSheet(IDispatch*, VARIANT_BOOL*)
{
    return E_NOTIMPL;
}
