// The default object actions. Each kind's default belongs with the kind;
// this table says which slot starts with which.
#include "y2d/Stream.h"

namespace {

// The default of every slot whose kind keeps nothing in the stream.
template <typename Kind>
WT_Result no_op_action(Kind&, WT_Stream&)
{
    return WT_Result::Success;
}

// Reading stops at the trailer.
WT_Result end_of_stream_action(WT_End_Of_KVX&, WT_Stream&)
{
    return WT_Result::End_Of_Stream;
}

} // namespace

void WT_Stream::install_default_actions()
{
#define WT_INSTALL_NO_OP_ACTION(Kind, action) action = &no_op_action<Kind>;
    WT_OBJECT_ACTIONS(WT_INSTALL_NO_OP_ACTION)
#undef WT_INSTALL_NO_OP_ACTION
    end_of_kvx_action = &end_of_stream_action;

    stream_close_action = &default_close_action;
    stream_end_seek_action = &default_end_seek_action;
    stream_open_action = &default_open_action;
    stream_read_action = &default_read_action;
    stream_seek_action = &default_seek_action;
    stream_tell_action = &default_tell_action;
    stream_write_action = &default_write_action;
}
