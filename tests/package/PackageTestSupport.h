/*
 * Links the package tests to the XML code in both directions: a writer's output is collected from
 * a serializer as bytes, and a text is sent through the parse driver to a callback. The recording
 * callback turns parse events into a list to compare, and kvxWithAttributes builds on it to reach
 * one tag's attributes. An attribute list alternates names and values up to a null pointer, and
 * one from the parser is to be used just during the start callback.
 */
#ifndef KVX_TESTS_PACKAGE_PACKAGETESTSUPPORT_H
#define KVX_TESTS_PACKAGE_PACKAGETESTSUPPORT_H

#include "tests/kvxcore/TestSupport.h"

#include "kvx/package/xml/XML.h"
#include "kvx/package/reader/XMLParseDriver.h"
#include "kvx/package/writer/XMLSerializer.h"

#include "kvxcore/streams/BufferStream.h"

#include <functional>
#include <string>
#include <utility>
#include <vector>

// Everything a writer puts through a serializer, as bytes.
inline std::string kvxSerialize(const std::function<void(KVXToolkit::KVXXMLSerializer&)>& write,
                                KVXCore::KVXUUID* ids = nullptr)
{
    KVXCore::KVXBufferOutputStream out(16384, 0);
    KVXToolkit::KVXXMLSerializer serializer(ids);
    serializer.attach(&out);
    write(serializer);
    // The serializer lets go of the stream while both still exist; the bytes are then copied by
    // count, so zero bytes survive.
    serializer.releaseStream();
    return std::string(reinterpret_cast<const char*>(out.buffer()), out.bytes());
}

inline std::string kvxSerialize(KVXToolkit::KVXXMLSerializable& object, uint32_t flags,
                                KVXCore::KVXUUID* ids = nullptr)
{
    return kvxSerialize([&](KVXToolkit::KVXXMLSerializer& s) { object.serializeXML(s, flags); }, ids);
}

// One parse event: "+name" with its attributes, "-name", or "#text".
struct KVXXMLEvent {
    std::string what;
    std::vector<std::pair<std::string, std::string>> attributes;
};

// Records every event; optionally hands each start tag to a function.
class KVXRecordingCallback : public KVXToolkit::KVXXMLCallback {
public:
    std::vector<KVXXMLEvent> events;
    std::function<void(const char*, KVXToolkit::KVXXMLAttributes)> onStart;

    void onStartElement(const char* name, KVXToolkit::KVXXMLAttributes attributes) override
    {
        KVXXMLEvent e{std::string("+") + name, {}};
        // Texts are copied, since the parser's pointers do not last. For id, x, null the loop
        // stores one pair and stops at index 2.
        for (size_t i = 0; attributes[i]; i += 2)
            e.attributes.emplace_back(attributes[i], attributes[i + 1]);
        events.push_back(e);
        // This override replaces the inherited one, so it keeps the depth itself, lowered again in
        // onEndElement.
        ++_depth;
        if (onStart)
            onStart(name, attributes);
    }
    void onEndElement(const char* name) override
    {
        --_depth;
        events.push_back({std::string("-") + name, {}});
    }
    void onStartNamespace(const char*, const char*) override {}
    void onEndNamespace(const char*) override {}
    void onCharacterData(const char* data, int count) override
    {
        // The count marks the end of the text; no terminator is relied on.
        events.push_back({"#" + std::string(data, size_t(count)), {}});
    }

    // The pointer refers into events and may dangle once another event is recorded; null means no
    // such element.
    const KVXXMLEvent* first(const std::string& element) const
    {
        for (const KVXXMLEvent& e : events)
            if (e.what == "+" + element)
                return &e;
        return nullptr;
    }
};

// Parses the bytes through the system's parse driver.
inline void kvxParse(const std::string& document, KVXToolkit::KVXXMLCallback& callback)
{
    KVXCore::KVXBufferInputStream in(document.data(), document.size());
    KVXToolkit::KVXXMLParseDocument(in, callback);
}

// The attribute list of the first element of that name in the document, handed
// to the function while the parser still holds it.
inline void kvxWithAttributes(const std::string& document, const std::string& element,
                              const std::function<void(KVXToolkit::KVXXMLAttributes)>& use)
{
    KVXRecordingCallback callback;
    bool done = false;
    callback.onStart = [&](const char* name, KVXToolkit::KVXXMLAttributes attributes) {
        if (!done && element == name) {
            done = true;
            use(attributes);
        }
    };
    kvxParse(document, callback);
    // A failed ASSERT leaves just this function, which has to return void for it; the calling test
    // goes on.
    ASSERT_TRUE(done) << "no " << element << " in " << document;
}

// A null-terminated attribute list over literal texts.
struct KVXAttributeList {
    std::vector<std::string> texts;
    std::vector<const char*> pointers;
    KVXAttributeList(std::initializer_list<std::string> pairs) : texts(pairs)
    {
        // The pointers borrow from texts and are taken once that vector is complete, so texts must
        // not change afterwards.
        for (const std::string& t : texts)
            pointers.push_back(t.c_str());
        pointers.push_back(nullptr);
    }
    operator KVXToolkit::KVXXMLAttributes() { return pointers.data(); }
};

#endif
