#ifndef KVX_TESTS_CONTENT_CONTENTDOCUMENTSUPPORT_H
#define KVX_TESTS_CONTENT_CONTENTDOCUMENTSUPPORT_H

#include "ContentTestSupport.h"
#include "tests/package/SectionTestSupport.h"

#include "kvx/package/content/Content.h"

#include <cstdio>
#include <string>

// The output of a command, "" when it fails.
inline std::string kvxCommandOutput(const std::string& command)
{
    std::string out;
    FILE* pipe = ::popen(command.c_str(), "r");
    if (!pipe)
        return out;
    char buffer[65536];
    for (size_t n; (n = std::fread(buffer, 1, sizeof buffer, pipe)) > 0;)
        out.append(buffer, n);
    return ::pclose(pipe) == 0 ? out : std::string();
}

inline std::string kvxContentScript()
{
    return "/usr/bin/python3 " + std::string(KVX_TEST_DATA_DIR) + "/content_document.py";
}

// A content document made by Python from the format, `count` of each kind.
inline std::string kvxHandWrittenContent(int count, const std::string& prefix = std::string())
{
    KVXTestTempDir dir;
    const std::string path = dir.file("content.xml");
    const std::string command =
        kvxContentScript() + " write " + path + " " + std::to_string(count) + " '" + prefix + "'";
    if (std::system(command.c_str()) != 0)
        return std::string();
    return kvxReadFile(path);
}

// What Python's expat finds in a content document, as canonical JSON.
inline std::string kvxContentSummary(const std::string& document)
{
    KVXTestTempDir dir;
    const std::string path = dir.file("summary.xml");
    kvxWriteFile(path, document);
    return kvxCommandOutput(kvxContentScript() + " summary " + path);
}

// The content document as the content writes it.
inline std::string kvxContentDocument(KVXToolkit::KVXContent& content)
{
    KVXCore::KVXUUID ids;
    return kvxSerialize(content, KVXToolkit::kKVXXMLContent, &ids);
}

// A content of the manager whose package holds the document under its id.
struct KVXTestContent {
    KVXTestPackageReader reader;
    KVXToolkit::KVXContentManager manager{&reader};
    KVXToolkit::KVXContent* content;

    explicit KVXTestContent(const std::string& document, const char16_t* id = u"D")
    {
        reader.entries[std::u16string(id) + u".content.xml"] = document;
        content = manager.insertContent(new KVXToolkit::KVXContent(&reader, id));
    }
    KVXToolkit::KVXContent& loaded()
    {
        content->load(nullptr, KVXToolkit::KVXContentReader::kProvideAll);
        return *content;
    }
};

#endif
