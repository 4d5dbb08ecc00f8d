/*
 * Builds the detail text from two codes: 1 and 11 give "1 : 11".
 */
#include "QuillsetEditor/ErrorDetailRecord.h"

#include <string>

ErrorDetailRecord::ErrorDetailRecord(int32_t secondCode, int32_t thirdCode) : kind(kCodesKind)
{
    std::string joined = std::to_string(secondCode) + " : " + std::to_string(thirdCode);
    text = joined.c_str();
}
