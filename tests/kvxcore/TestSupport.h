#ifndef KVX_TESTS_KVXCORE_TESTSUPPORT_H
#define KVX_TESTS_KVXCORE_TESTSUPPORT_H

#include "kvxcore/Exception.h"
#include "kvxcore/String.h"

#include <gtest/gtest.h>

#include <string>

// Wide text as std::u16string, for readable comparisons.
inline std::u16string wide(const KVXCore::KVXWChar* text)
{
    return text ? std::u16string(text) : std::u16string();
}

inline std::string narrow(const std::u16string& text)
{
    std::string out;
    for (char16_t c : text)
        out += c < 0x80 ? char(c) : '?';
    return out;
}

// Expects the statement to raise the exception class with exactly this message.
#define EXPECT_KVX_THROW(statement, ExceptionClass, expectedMessage)                                  \
    do {                                                                                              \
        bool kvxCaught_ = false;                                                                      \
        try {                                                                                         \
            statement;                                                                                \
        } catch (const ExceptionClass& e) {                                                           \
            kvxCaught_ = true;                                                                        \
            EXPECT_EQ(wide(e.message()), std::u16string(expectedMessage));                             \
        } catch (const KVXCore::KVXException& e) {                                                    \
            ADD_FAILURE() << "raised " << narrow(wide(e.type())) << ": " << narrow(wide(e.message())); \
            kvxCaught_ = true;                                                                        \
        }                                                                                             \
        EXPECT_TRUE(kvxCaught_) << "nothing raised by " #statement;                                   \
    } while (0)

#endif
