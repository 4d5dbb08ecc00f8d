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

} // namespace

jpeg_error_mgr* jfifErrorManager(JfifErrors& errors)
{
    jpeg_std_error(&errors.manager);
    errors.manager.error_exit = exitByJump;
    errors.manager.output_message = dropMessage;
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
