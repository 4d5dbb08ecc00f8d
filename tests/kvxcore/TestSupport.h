/*
 * Gives the tests their common tools: text conversion for messages, a check for raised exceptions,
 * a self-removing folder and whole-file reading and writing. EXPECT_KVX_THROW compares the message
 * as UTF-16 and fails both when nothing is raised and when another KVXException arrives; it
 * catches by reference, so a class derived from the expected one also passes. Exceptions outside
 * that family pass through to the test framework.
 */
#ifndef KVX_TESTS_KVXCORE_TESTSUPPORT_H
#define KVX_TESTS_KVXCORE_TESTSUPPORT_H

#include "kvxcore/base/Exception.h"
#include "kvxcore/strings/String.h"

#include <gtest/gtest.h>

#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <iterator>
#include <string>
#include <stdexcept>
#include <unistd.h>

// Wide text as std::u16string, for readable comparisons.
inline std::u16string wide(const KVXCore::KVXWChar* text)
{
    // Null becomes empty text, so a null message and an empty one compare equal.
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

// A private folder under the temporary folder, removed with everything in it.
class KVXTestTempDir {
public:
    KVXTestTempDir()
    {
        const char* base = std::getenv("TMPDIR");
        std::string pattern = std::string(base && *base ? base : "/tmp") + "/kvxtest.XXXXXX";
        // mkdtemp creates the folder and replaces the six X characters in place, so the pattern
        // must be writable and holds the real name afterwards.
        if (!mkdtemp(&pattern[0]))
            throw std::runtime_error("mkdtemp failed");
        _path = pattern;
    }
    ~KVXTestTempDir()
    {
        // The error_code form keeps a failed removal from throwing out of the destructor.
        std::error_code ignored;
        std::filesystem::remove_all(_path, ignored);
    }
    const std::filesystem::path& path() const { return _path; }
    // Builds the path without creating anything, so it can also name a file that is meant to be
    // missing.
    std::string file(const std::string& name) const { return (_path / name).string(); }

private:
    std::filesystem::path _path;
};

inline std::string kvxReadFile(const std::string& path)
{
    std::ifstream in(path, std::ios::binary);
    // A file that cannot be opened reads as empty text, the same as an empty file.
    return std::string((std::istreambuf_iterator<char>(in)), std::istreambuf_iterator<char>());
}

inline void kvxWriteFile(const std::string& path, const std::string& bytes)
{
    // Opening truncates an existing file, and the stream is flushed and closed on return, so the
    // bytes can be read straight afterwards.
    std::ofstream out(path, std::ios::binary);
    out.write(bytes.data(), std::streamsize(bytes.size()));
}

// Writes the Python script into the folder and runs it on the file (quoted,
// so it holds no single quote); its exit status.
inline int kvxRunPython(KVXTestTempDir& dir, const std::string& script, const std::string& file)
{
    kvxWriteFile(dir.file("script.py"), script);
    return std::system(("/usr/bin/python3 '" + dir.file("script.py") + "' '" + file + "'").c_str());
}

#endif
