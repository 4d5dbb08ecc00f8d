#ifndef TESTS_PIXLORE_PIXLORETESTSUPPORT_H
#define TESTS_PIXLORE_PIXLORETESTSUPPORT_H

#include "pixlore/runtime/FileSpecifier.h"
#include "pixlore/runtime/PIXLOREException.h"

#include <gtest/gtest.h>

#include <csignal>
#include <cstdlib>
#include <cstring>
#include <filesystem>
#include <fstream>
#include <iterator>
#include <string>
#include <sys/resource.h>
#include <typeinfo>

namespace PixloreTest {

// A fresh folder below the temporary folder, removed with everything in it.
class ScratchFolder {
public:
    ScratchFolder()
    {
        const char* base = std::getenv("TMPDIR");
        std::string pattern = std::string(base && *base ? base : "/tmp") + "/pixlore-test-XXXXXX";
        char* made = mkdtemp(&pattern[0]);
        if (made)
            _path = made;
    }
    ~ScratchFolder()
    {
        std::error_code ignored;
        if (!_path.empty())
            std::filesystem::remove_all(_path, ignored);
    }
    ScratchFolder(const ScratchFolder&) = delete;
    ScratchFolder& operator=(const ScratchFolder&) = delete;

    const std::string& path() const { return _path; }
    std::string file(const std::string& name) const { return _path + "/" + name; }

private:
    std::string _path;
};

inline Pixlore::StringBuffer narrowText(const std::string& text)
{
    return Pixlore::StringBuffer(static_cast<int32_t>(text.size() + 1), text.c_str(), Pixlore::StringBuffer::kNarrow);
}

inline Pixlore::StringBuffer wideText(const std::u16string& text)
{
    return Pixlore::StringBuffer(static_cast<int32_t>(2 * text.size() + 2), text.c_str(), Pixlore::StringBuffer::kUtf16);
}

inline std::u16string unitsOf(const Pixlore::StringBuffer& text)
{
    std::u16string units(static_cast<size_t>(text.byteLength()) / 2, u'\0');
    if (!units.empty())
        std::memcpy(&units[0], text.data(), units.size() * 2);
    return units;
}

inline std::string bytesOf(const Pixlore::StringBuffer& text)
{
    return text.data() ? std::string(text.data(), static_cast<size_t>(text.byteLength())) : std::string();
}

// A file-system specifier for a UTF-8 path.
inline Pixlore::FileSpecifier pathSpecifier(const std::string& path)
{
    return Pixlore::FileSpecifier(narrowText(path), Pixlore::FileSpecifier::kFileSystemPath);
}

inline void writeFile(const std::string& path, const std::string& bytes)
{
    std::ofstream out(path, std::ios::binary);
    out << bytes;
}

inline std::string readFile(const std::string& path)
{
    std::ifstream in(path, std::ios::binary);
    return std::string(std::istreambuf_iterator<char>(in), std::istreambuf_iterator<char>());
}

// The dynamic type of an object, for comparisons with typeid.
template <class T>
const std::type_info& dynamicType(const T& object)
{
    return typeid(object);
}

// Holds files of this process below a size while it lives: a write past it
// fails as on a full disk (the signal it would raise is ignored meanwhile).
class FileSizeLimit {
public:
    explicit FileSizeLimit(rlim_t bytes)
    {
        _set = getrlimit(RLIMIT_FSIZE, &_saved) == 0;
        _previous = std::signal(SIGXFSZ, SIG_IGN);
        struct rlimit limited = _saved;
        limited.rlim_cur = bytes;
        _set = _set && setrlimit(RLIMIT_FSIZE, &limited) == 0;
        EXPECT_TRUE(_set);
    }
    ~FileSizeLimit()
    {
        if (_set)
            setrlimit(RLIMIT_FSIZE, &_saved);
        std::signal(SIGXFSZ, _previous);
    }
    FileSizeLimit(const FileSizeLimit&) = delete;
    FileSizeLimit& operator=(const FileSizeLimit&) = delete;

private:
    struct rlimit _saved;
    void (*_previous)(int);
    bool _set;
};

// Runs body, which must raise a library exception with the given code; the
// exception is deleted here.
template <class Exception, class Body>
void expectRaises(int32_t code, Body body)
{
    try {
        body();
        ADD_FAILURE() << "nothing was raised";
    } catch (Pixlore::PIXLOREException* raised) {
        Pixlore::CaughtException owned(raised);
        EXPECT_NE(dynamic_cast<Exception*>(raised), nullptr);
        EXPECT_EQ(raised->getCode(), code);
    }
}

} // namespace PixloreTest

#endif
