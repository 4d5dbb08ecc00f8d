#ifndef QUILLSETEDITOR_ERRORDETAILRECORD_H
#define QUILLSETEDITOR_ERRORDETAILRECORD_H

#include "kvxcore/strings/String.h"

#include <cstdint>

// What an error message tells beyond its three codes. Made by the sender,
// which keeps it; the messages only carry its pointer.
struct ErrorDetailRecord {
    static const int32_t kCodesKind = 4;

    // The kind of codes and the second and third code joined by " : ".
    ErrorDetailRecord(int32_t secondCode, int32_t thirdCode);

    int32_t kind;
    KVXCore::KVXString text;
};

#endif
