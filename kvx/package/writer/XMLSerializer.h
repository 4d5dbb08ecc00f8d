#ifndef KVX_PACKAGE_WRITER_XMLSERIALIZER_H
#define KVX_PACKAGE_WRITER_XMLSERIALIZER_H

#include "kvxcore/streams/BufferStream.h"
#include "kvxcore/streams/EncodingStream.h"
#include "kvxcore/strings/String.h"

#include <string>
#include <vector>

namespace KVXCore {
class KVXUUID;
}

namespace KVXToolkit {

// The streaming XML writer of every package document: UTF-8 on one line,
// no declaration, every character outside 32 to 127 as a numeric reference,
// childless elements in the empty-element form.
class KVXXMLSerializer {
public:
    // A 16384-byte write buffer in front of the attached stream (not owned).
    class XMLOutputStream : public KVXCore::KVXBufferOutputStream {
    public:
        explicit XMLOutputStream(KVXCore::KVXOutputStream* target);
        ~XMLOutputStream() override;

        size_t write(const void* data, size_t count) override;
        // Wide text, ending at a zero unit within the count: escaped when
        // escape is set, else only UTF-8 encoded.
        size_t write(const KVXCore::KVXWChar* text, size_t byteCount);

        // Appends the escaped form of the units: the five markup characters
        // as entities, every unit outside 32 to 127 as "&#x%04X;", a
        // surrogate pair as one "&#x%08X;". What XML 1.0 lets no document
        // hold is never written: other controls are dropped, lone surrogates
        // and U+FFFE and U+FFFF become U+FFFD. The bytes are plain ASCII.
        static void Escape(const KVXCore::KVXWChar* text, size_t units, std::string& out);

        bool escape;

    private:
        KVXCore::KVXUTF8EncodingOutputStream _utf8;
        std::string _escaped;
    };

    explicit KVXXMLSerializer(KVXCore::KVXUUID* ids);
    virtual ~KVXXMLSerializer();

    // Flushes a current stream first; the stream stays the caller's.
    void attach(KVXCore::KVXOutputStream* stream);
    // Flushes the buffered bytes into the stream and lets it go.
    void releaseStream();
    // Lets the stream go without writing anything more into it, and forgets
    // the open elements: for a document whose writing failed part way.
    void discardStream();

    void startElement(const KVXCore::KVXString& name, const KVXCore::KVXString& prefix = KVXCore::KVXString());
    // An empty text writes nothing, not even the name.
    void addAttribute(const KVXCore::KVXString& name, const KVXCore::KVXString& value,
                      const KVXCore::KVXString& prefix = KVXCore::KVXString());
    void addAttribute(const KVXCore::KVXString& name, int value,
                      const KVXCore::KVXString& prefix = KVXCore::KVXString());
    void addAttribute(const KVXCore::KVXString& name, float value,
                      const KVXCore::KVXString& prefix = KVXCore::KVXString());
    void addAttribute(const KVXCore::KVXString& name, double value,
                      const KVXCore::KVXString& prefix = KVXCore::KVXString());
    // The values separated by single blanks.
    void addAttribute(const KVXCore::KVXString& name, const int* values, size_t count,
                      const KVXCore::KVXString& prefix = KVXCore::KVXString());
    void addAttribute(const KVXCore::KVXString& name, const float* values, size_t count,
                      const KVXCore::KVXString& prefix = KVXCore::KVXString());
    void addAttribute(const KVXCore::KVXString& name, const double* values, size_t count,
                      const KVXCore::KVXString& prefix = KVXCore::KVXString());
    void endElement();

    // The provider's next id, in the 22-character form when squashed.
    KVXCore::KVXString newObjectId(bool squashed);

    // Open elements.
    size_t depth() const { return _depth; }
    // Characters the number buffer holds room for (0 before the first number).
    size_t numberCapacity() const { return _numberCapacity; }

private:
    KVXXMLSerializer(const KVXXMLSerializer&) = delete;
    KVXXMLSerializer& operator=(const KVXXMLSerializer&) = delete;

    XMLOutputStream* _require(const char* function) const;
    void _raw(const char* piece, size_t length);
    void _escaped(const KVXCore::KVXString& text);
    void _attributeStart(const KVXCore::KVXString& name, const KVXCore::KVXString& prefix, const char* function);
    template <typename Value>
    void _numbers(const KVXCore::KVXString& name, const Value* values, size_t count, const KVXCore::KVXString& prefix,
                  const KVXCore::KVXWChar* failure);
    void _growNumbers(size_t written, const KVXCore::KVXWChar* failure);

    XMLOutputStream* _out;
    KVXCore::KVXUUID* _ids;
    // From startElement until a child starts or the element ends.
    bool _startTagOpen;
    // The escaped qualified names of the open elements, innermost at
    // _depth - 1; slots beyond stay allocated for reuse.
    std::vector<std::string> _elements;
    size_t _depth;
    char* _numberBuffer;
    size_t _numberCapacity;
};

} // namespace KVXToolkit

#endif
