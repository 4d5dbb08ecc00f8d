#include "pixlore/codecs/jfif/JfifLibrary.h"

#include "pixlore/codecs/FormatCodecError.h"

#include <cstdlib>

namespace Pixlore {

namespace {

void exitByJump(j_common_ptr info)
{
    JfifErrors* errors = reinterpret_cast<JfifErrors*>(info->err);
    longjmp(errors->jump, 1);
}

void dropMessage(j_common_ptr) {}

// Warnings that mean pixels were lost or made up; others (an unknown JFIF
// revision, a few bytes between markers) leave the image whole.
bool losesImageData(int code)
{
    switch (code) {
    case JWRN_JPEG_EOF:
    case JWRN_HIT_MARKER:
    case JWRN_MUST_RESYNC:
    case JWRN_HUFF_BAD_CODE:
        return true;
    default:
        return false;
    }
}

void keepDamage(j_common_ptr info, int level)
{
    if (level >= 0)
        return; // trace messages
    ++info->err->num_warnings;
    JfifErrors* errors = reinterpret_cast<JfifErrors*>(info->err);
    if (errors->damageCode == 0 && losesImageData(info->err->msg_code)) {
        errors->damageCode = info->err->msg_code;
        (*info->err->format_message)(info, errors->damageText);
    }
}

} // namespace

jpeg_error_mgr* jfifErrorManager(JfifErrors& errors)
{
    jpeg_std_error(&errors.manager);
    errors.manager.error_exit = exitByJump;
    errors.manager.output_message = dropMessage;
    errors.manager.emit_message = keepDamage;
    errors.damageCode = 0;
    errors.damageText[0] = '\0';
    return &errors.manager;
}

void jfifRaiseFailure(JfifErrors& errors)
{
    if (errors.raised) {
        std::exception_ptr raised = errors.raised;
        errors.raised = nullptr;
        std::rethrow_exception(raised);
    }
    FormatCodecError::raise(FormatCodecError::kCorruptImageText, FormatCodecError::kCorruptImage);
}

void jfifFail(j_common_ptr info, int messageCode)
{
    info->err->msg_code = messageCode;
    (*info->err->error_exit)(info);
    // error_exit does not come back; should one ever, nothing may go on.
    std::abort();
}

} // namespace Pixlore
