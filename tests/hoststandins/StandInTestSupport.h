#ifndef TESTS_HOSTSTANDINS_STANDINTESTSUPPORT_H
#define TESTS_HOSTSTANDINS_STANDINTESTSUPPORT_H

#include "PlatformTestSupport.h"

#include "host/Recording.h"
#include "host/StandInServers.h"
#include "platform/com/ComPtr.h"
#include "platform/win/CodePage.h"

#include <gtest/gtest.h>

#include <cstdlib>
#include <filesystem>
#include <memory>
#include <string>
#include <vector>

// Each test: the stand-in servers registered, fresh answers and journal, a
// registry file and a temporary folder of its own.
class StandInTest : public ::testing::Test {
protected:
    StandInTest()
        : _registry("KVX_REGISTRY_FILE", _scratch.file("registry").c_str()),
          _madeTmp(std::filesystem::create_directory(_scratch.path() / "tmp")),
          _tmp("TMPDIR", _scratch.file("tmp").c_str())
    {
        KVXHost::StandInServers::resetSettings();
        _servers.reset(new KVXHost::StandInServers);
    }
    ~StandInTest() override
    {
        _servers.reset();
        KVXHost::StandInServers::resetSettings();
    }

    const TempDir& scratch() const { return _scratch; }
    std::string tempFolder() const { return _scratch.file("tmp"); }
    std::vector<std::string> journal() const { return KVXHost::hostJournal().calls(); }
    KVXHost::StandInServers& servers() { return *_servers; }
    void destroyServers() { _servers.reset(); }

    template <class T>
    Platform::ComPtr<T> create(const char16_t* progId)
    {
        Platform::ComPtr<T> made;
        EXPECT_EQ(made.createInstance(progId), S_OK) << Platform::toUtf8(progId);
        return made;
    }

private:
    // Declared first because members below take their paths from it; members are built in this
    // order and destroyed in reverse, so it also goes last.
    TempDir _scratch;
    ScopedEnv _registry;
    bool _madeTmp;
    ScopedEnv _tmp;
    std::unique_ptr<KVXHost::StandInServers> _servers;
};

#endif
