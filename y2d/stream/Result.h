#ifndef Y2D_RESULT_H
#define Y2D_RESULT_H

#include <cstdint>

// The outcome of every stream operation. Operations return it; the few that
// cannot (constructors, assignments, set_file_mode) throw the value itself.
enum class WT_Result : int32_t {
    Success = 0,
    Waiting_For_Data = 1,   // the read is not complete yet; call again
    Corrupt_Data = 2,
    End_Of_File = 3,        // also a failed seek, end-seek or tell
    Read_Failed = 4,        // the read action obtained no bytes
    Out_Of_Memory = 5,
    Already_Open = 6,
    Not_Open = 7,
    Write_Failed = 8,       // also: an image without its colour map
    Open_Failed = 9,
    Internal_Error = 10,    // not implemented, invalid value, impossible stage
    Not_A_Stream = 11,
    Unsupported_Opcode = 14,
    Unusable_Data = 15,
    End_Of_Stream = 16,     // the trailer's default action
    Undefined_Named_View = 17,
    Not_Valid_Here = 18,
    Section_Ended = 19,     // a compressed section reached its end
    Close_Refused = 20,
    Wrong_Opcode_Form = 21,
    Package_Header = 22,    // a "(KVX V" header of 6.00 or later
};

// Returns the result from the calling function unless it is success.
#define WT_RETURN_IF_FAILED(expression)                                      \
    do {                                                                     \
        WT_Result wt_result_ = (expression);                                 \
        if (wt_result_ != WT_Result::Success)                                \
            return wt_result_;                                               \
    } while (0)

#endif
