/*
 * Turns a parse into plain text that a test can compare with an expected string. The provide and
 * resolve hooks of two recording readers append lines to a log, and kvxReadInto parses an
 * in-memory document into either reader and returns that log joined by newlines. The content
 * reader covers elements, child objects and property sets, the resource reader covers instances.
 * Both take a flag that decides whether the reader becomes the owner of what it is handed or
 * passes it on, and a prefix that tells the lines of several readers apart.
 */
#ifndef KVX_TESTS_CONTENT_RECORDINGREADERS_H
#define KVX_TESTS_CONTENT_RECORDINGREADERS_H

// Readers whose hooks write one line per call and keep what they are given,
// the way a content would: elements and child objects and instances in a
// list of their own, property sets in their owner. Shared by the tests and
// the fuzz target.
#include "kvx/package/content/Class.h"
#include "kvx/package/content/Entity.h"
#include "kvx/package/content/Feature.h"
#include "kvx/package/content/Group.h"
#include "kvx/package/content/Instance.h"
#include "kvx/package/content/Object.h"
#include "kvx/package/content/PropertySet.h"
#include "kvx/package/reader/ContentReader.h"
#include "kvx/package/reader/ContentResourceReader.h"
#include "kvx/package/reader/XMLParseDriver.h"

#include "kvxcore/streams/BufferStream.h"
#include "kvxcore/base/Exception.h"

#include <functional>
#include <memory>
#include <string>
#include <vector>

inline std::string kvxRecordedText(const KVXCore::KVXString& text)
{
    return text.toUTF8<std::string>();
}

// "kind:text" for each entry, joined by "|".
inline std::string kvxRecordedUnresolved(const KVXToolkit::KVXXMLBuildable::tUnresolvedList& list)
{
    // An empty result marks the first entry, which works because an entry always has at least its
    // number and colon. Kinds 2 and 3 with texts a and b give "2:a|3:b".
    std::string out;
    for (const auto& entry : list)
        out += (out.empty() ? "" : "|") + std::to_string(entry.kind) + ":" + kvxRecordedText(entry.text);
    return out;
}

inline std::string kvxRecordedLines(const std::vector<std::string>& log)
{
    // A leading empty line would vanish, since the separator depends on text already being there.
    // The hooks always write a label, so their lines are never empty.
    std::string out;
    for (const std::string& line : log)
        out += (out.empty() ? "" : "\n") + line;
    return out;
}

class KVXRecordingContentReader : public KVXToolkit::KVXContentReader {
    typedef KVXToolkit::KVXXMLBuildable::tUnresolvedList Unresolved;

public:
    // As a filter it only writes its lines (each with the prefix) and hands
    // the element on; replace may put another one in its place.
    explicit KVXRecordingContentReader(bool keeps = true, std::string prefix = std::string())
        : KVXContentReader(nullptr, kProvideAll), _keeps(keeps), _prefix(std::move(prefix))
    {
    }

    std::vector<std::string> log;
    // Owns the recorded elements and child objects when _keeps is set, so pointers returned by the
    // hooks die with the reader. Property sets given to an owner must not be added here as well.
    std::vector<std::unique_ptr<KVXToolkit::KVXPropertySet>> kept;
    // May stay empty, in which case provideClass returns its argument.
    std::function<KVXToolkit::KVXClass*(KVXToolkit::KVXClass*)> replaceClass;

    void begin(uint32_t mask = kProvideAll, KVXToolkit::KVXContentReader* filter = nullptr)
    {
        _beginParse(mask, filter);
    }
    // Changes the inherited mask alone and leaves the filter as begin set it.
    void setMask(uint32_t mask) { _providerMask = mask; }

    const char* provideVersion(const char* version) override
    {
        // version must not be null, because std::string cannot be built from a null pointer.
        _line("version:" + std::string(version));
        return version;
    }
    KVXToolkit::KVXClass* provideClass(KVXToolkit::KVXClass* e, Unresolved& u) override
    {
        // The original is logged and, with _keeps, stored before the replacement is asked for. A
        // replaceClass callback must then not delete its argument, and the object it returns is
        // neither logged nor kept here.
        _element("class", e, u);
        return replaceClass ? replaceClass(e) : e;
    }
    KVXToolkit::KVXFeature* provideFeature(KVXToolkit::KVXFeature* e, Unresolved& u) override
    {
        return _element("feature", e, u);
    }
    KVXToolkit::KVXEntity* provideEntity(KVXToolkit::KVXEntity* e, Unresolved& u) override
    {
        return _element("entity", e, u);
    }
    KVXToolkit::KVXObject* provideObject(KVXToolkit::KVXObject* e, Unresolved& u) override
    {
        return _element("object", e, u);
    }
    KVXToolkit::KVXGroup* provideGroup(KVXToolkit::KVXGroup* e, Unresolved& u) override
    {
        return _element("group", e, u);
    }
    KVXToolkit::KVXPropertySet* provideSharedProperty(KVXToolkit::KVXPropertySet* e, Unresolved& u) override
    {
        return _element("shared", e, u);
    }
    KVXToolkit::KVXObject* provideChildObject(KVXToolkit::KVXObject* child, KVXToolkit::KVXObject* parent,
                                              Unresolved& u) override
    {
        // A null parent is legal and is written as "null", so child c1 without one gives
        // "child:c1<null". Properties are not listed for children.
        _line("child:" + kvxRecordedText(child->id()) + "<" + (parent ? kvxRecordedText(parent->id()) : "null") +
              _refs(u));
        if (_keeps) {
            if (parent)
                parent->addChildObject(child);
            // The reader owns the child whether or not there was a parent to link it to.
            kept.emplace_back(child);
        }
        return child;
    }
    KVXToolkit::KVXPropertySet* providePropertySet(KVXToolkit::KVXPropertySet* set,
                                                   KVXToolkit::KVXPropertyContainer* owner, Unresolved& u) override
    {
        // Unlike the parent of a child object, owner is used unchecked and must not be null. Set
        // Size on owner w1 with property H of value 3 and nothing unresolved gives "set:Size<w1
        // H=3".
        _line("set:" + kvxRecordedText(set->getLabel()) + "<" + kvxRecordedText(owner->id()) + _refs(u) +
              _properties(set));
        if (_keeps)
            owner->addPropertyContainer(set);
        return set;
    }
    // The resolve hooks leave a marker in the log and resolve nothing, so a test can see where
    // they fall among the provide lines.
    void resolveClasses() override { _line("resolve:classes"); }
    void resolveFeatures() override { _line("resolve:features"); }
    void resolveEntities() override { _line("resolve:entities"); }
    void resolveObjects() override { _line("resolve:objects"); }
    void resolveGroups() override { _line("resolve:groups"); }
    void resolvePropertySets() override { _line("resolve:sets"); }

    std::string joined() const { return kvxRecordedLines(log); }

private:
    void _line(const std::string& line) { log.push_back(_prefix + line); }
    static std::string _refs(const Unresolved& u) { return u.empty() ? "" : " [" + kvxRecordedUnresolved(u) + "]"; }
    static std::string _properties(KVXToolkit::KVXPropertySet* set)
    {
        std::string out;
        for (KVXToolkit::KVXProperty* p : set->propertiesInOrder())
            out += " " + kvxRecordedText(p->name()) + "=" + kvxRecordedText(p->value());
        return out;
    }
    // Being a template lets a hook return its own element type without a cast. Element must
    // convert to KVXPropertySet, which both _properties and kept rely on. The line is written
    // before ownership is taken.
    template <typename Element>
    Element* _element(const char* kind, Element* e, Unresolved& u)
    {
        _line(std::string(kind) + ":" + kvxRecordedText(e->id()) + _refs(u) + _properties(e));
        if (_keeps)
            kept.emplace_back(e);
        return e;
    }

    bool _keeps;
    std::string _prefix;
};

class KVXRecordingResourceReader : public KVXToolkit::KVXContentResourceReader {
public:
    explicit KVXRecordingResourceReader(bool keeps = true, std::string prefix = std::string())
        : KVXContentResourceReader(nullptr, kProvideAll), _keeps(keeps), _prefix(std::move(prefix))
    {
    }

    std::vector<std::string> log;
    std::vector<std::unique_ptr<KVXToolkit::KVXInstance>> kept;

    KVXCore::KVXString provideVersion(const KVXCore::KVXString& version) override
    {
        log.push_back(_prefix + "version:" + kvxRecordedText(version));
        return version;
    }
    KVXToolkit::KVXInstance* provideInstance(KVXToolkit::KVXInstance* instance, const KVXCore::KVXString& ref,
                                             const KVXCore::KVXString& objectId) override
    {
        // A null instance is logged as "null" instead of being read. With _keeps it still takes a
        // slot in kept, so the size of kept counts calls and not objects.
        log.push_back(_prefix + "instance:" + (instance ? kvxRecordedText(instance->id()) : "null") + " ref=" +
                      kvxRecordedText(ref) + " in=" + kvxRecordedText(objectId));
        if (_keeps)
            kept.emplace_back(instance);
        return instance;
    }
    void resolveInstances() override { log.push_back(_prefix + "resolve:instances"); }

    std::string joined() const { return kvxRecordedLines(log); }

private:
    bool _keeps;
    std::string _prefix;
};

// What the reader's hooks saw after parsing the document into it; what the
// parse raised goes to raised as "class: message" (raised again without it).
template <typename Reader>
std::string kvxReadInto(Reader& reader, const std::string& document, std::string* raised = nullptr)
{
    try {
        // The size is passed explicitly, so a zero byte inside the document does not cut it short.
        KVXCore::KVXBufferInputStream in(document.data(), document.size());
        KVXToolkit::KVXXMLParseDocument(in, reader);
    } catch (const KVXCore::KVXException& e) {
        // The bare throw passes on the same exception object with its full type. Exceptions not
        // derived from KVXException are not caught here in either case.
        if (!raised)
            throw;
        *raised = std::string();
        // The type name is narrowed character by character, which suits plain ASCII names, while
        // the message may hold other text and goes through UTF-8. When nothing is raised the
        // string is left untouched, so callers should pass an empty one.
        for (const KVXCore::KVXWChar* p = e.type(); *p; ++p)
            *raised += char(*p);
        *raised += ": " + KVXCore::KVXString(e.message()).toUTF8<std::string>();
    }
    // Lines logged before an exception are still returned. The log is not cleared, so a reader
    // used twice returns the lines of both documents.
    return reader.joined();
}

#endif
