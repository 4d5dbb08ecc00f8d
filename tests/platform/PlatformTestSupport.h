#ifndef TESTS_PLATFORM_PLATFORMTESTSUPPORT_H
#define TESTS_PLATFORM_PLATFORMTESTSUPPORT_H

#include "platform/win/CodePage.h"

#include <gtest/gtest.h>

#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <iterator>
#include <memory>
#include <string>

// A fresh folder, removed with everything in it.
class TempDir {
public:
    TempDir()
    {
        std::string pattern = (std::filesystem::temp_directory_path() / "platform-test-XXXXXX").string();
        if (!mkdtemp(&pattern[0]))
            throw std::runtime_error("cannot make a temporary folder");
        _path = pattern;
    }
    ~TempDir()
    {
        std::error_code ignored;
        std::filesystem::remove_all(_path, ignored);
    }
    TempDir(const TempDir&) = delete;
    TempDir& operator=(const TempDir&) = delete;

    const std::filesystem::path& path() const { return _path; }
    std::string file(const std::string& name) const { return (_path / name).string(); }

private:
    std::filesystem::path _path;
};

// Sets (or, for null, unsets) an environment variable for a scope.
class ScopedEnv {
public:
    ScopedEnv(const char* name, const char* value) : _name(name)
    {
        const char* old = std::getenv(name);
        _had = old != nullptr;
        if (_had)
            _old = old;
        if (value)
            setenv(name, value, 1);
        else
            unsetenv(name);
    }
    ~ScopedEnv()
    {
        if (_had)
            setenv(_name.c_str(), _old.c_str(), 1);
        else
            unsetenv(_name.c_str());
    }
    ScopedEnv(const ScopedEnv&) = delete;
    ScopedEnv& operator=(const ScopedEnv&) = delete;

private:
    std::string _name;
    std::string _old;
    bool _had;
};

// Each test gets a registry of its own in a temporary file.
class RegistrySandbox : public ::testing::Test {
protected:
    RegistrySandbox() : _file("KVX_REGISTRY_FILE", _dir.file("registry").c_str()) {}

    std::string registryFile() const { return _dir.file("registry"); }
    const TempDir& dir() const { return _dir; }

private:
    TempDir _dir;
    ScopedEnv _file;
};

// Points the registry at a file of the test run before any test runs, so
// no test can reach the user's own settings. Each suite registers it once.
class RegistryOfTheRun : public ::testing::Environment {
public:
    void SetUp() override
    {
        _dir = std::make_unique<TempDir>();
        setenv("KVX_REGISTRY_FILE", _dir->file("registry").c_str(), 1);
    }
    void TearDown() override { _dir.reset(); }

private:
    std::unique_ptr<TempDir> _dir;
};

inline std::string readFile(const std::string& path)
{
    std::ifstream in(path, std::ios::binary);
    return std::string((std::istreambuf_iterator<char>(in)), std::istreambuf_iterator<char>());
}

inline void writeFile(const std::string& path, const std::string& bytes)
{
    std::ofstream out(path, std::ios::binary | std::ios::trunc);
    out.write(bytes.data(), static_cast<std::streamsize>(bytes.size()));
}

inline std::u16string wideOf(const std::string& utf8)
{
    return Platform::toUtf16(utf8);
}

inline std::string narrowOf(const std::u16string& text)
{
    return Platform::toUtf8(text);
}

#endif
