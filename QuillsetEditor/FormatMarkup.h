#ifndef QUILLSETEDITOR_FORMATMARKUP_H
#define QUILLSETEDITOR_FORMATMARKUP_H

#include "QuillsetEditor/FormatProperties.h"

#include "kvx/package/xml/XML.h"
#include "kvx/package/writer/XMLSerializer.h"
#include "kvxcore/streams/Stream.h"

#include <vector>

// The reader of the markup that format-property sets write, as the host's
// markup reader takes it as far as format properties go: every
// "FormatProperties" element of a markup document becomes a new set, made
// by the set's factory, and every "FormatProperty" element inside it
// a new property, filled one attribute at a time through its setters and
// then added to the set. An attribute that is missing leaves its field as
// the property was made; unknown elements and attributes are skipped.
class FormatMarkupReader : public KVXToolkit::KVXXMLCallback {
public:
    FormatMarkupReader() = default;
    // Clears and deletes every set still held.
    ~FormatMarkupReader() override;

    void onStartElement(const char* name, KVXToolkit::KVXXMLAttributes attributes) override;
    void onEndElement(const char* name) override;
    void onStartNamespace(const char*, const char*) override {}
    void onEndNamespace(const char*) override {}
    void onCharacterData(const char*, int) override {}

    // The sets read so far, in document order; the caller takes them over
    // and deletes each after its clear.
    std::vector<ObjectFormatProperties*> takeSets();

    // Fills a property from the attributes of a "FormatProperty" element.
    static void readProperty(FormatProperty& property, KVXToolkit::KVXXMLAttributes attributes);

private:
    std::vector<ObjectFormatProperties*> _sets;
    // Depth of the "FormatProperties" element being read; 0 outside one.
    int _setDepth = 0;
};

// Reads a whole markup document. A malformed document raises
// KVXCore::KVXIOException and yields nothing.
std::vector<ObjectFormatProperties*> readFormatMarkup(KVXCore::KVXInputStream& input);

// Clears and deletes each set.
void deleteFormatSets(std::vector<ObjectFormatProperties*>& sets);

// The serializer as the VT_BYREF variant through which properties and sets
// write their markup.
VARIANT serializerArgument(KVXToolkit::KVXXMLSerializer& serializer);

#endif
