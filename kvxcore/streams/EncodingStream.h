#ifndef KVXCORE_ENCODINGSTREAM_H
#define KVXCORE_ENCODINGSTREAM_H

#include "kvxcore/streams/Stream.h"

namespace KVXCore {

// Shared by the encoding streams: the target and a reusable work buffer.
class KVXEncodingOutputStream : public KVXOutputStream {
public:
    ~KVXEncodingOutputStream() override;

    // An attached target is deleted first when owned, and the total restarts.
    void attach(KVXOutputStream* target, bool ownsTarget);
    void flush() override;

    KVXOutputStream* target() const { return _target; }
    // Encoded bytes produced since the current target was attached.
    uint64_t total() const { return _total; }

protected:
    KVXEncodingOutputStream(KVXOutputStream* target, bool ownsTarget);

    void _requireTarget(const char* function) const;
    // Room for at least this many bytes, aligned for wide text.
    void* _workBuffer(size_t bytes);
    // Passes the encoded bytes on with one write.
    size_t _emit(const void* encoded, size_t bytes);

private:
    KVXEncodingOutputStream(const KVXEncodingOutputStream&) = delete;
    KVXEncodingOutputStream& operator=(const KVXEncodingOutputStream&) = delete;

    KVXOutputStream* _target;
    bool _ownsTarget;
    uint64_t _total;
    void* _work;
    size_t _workSize;
};

// Takes wide text (the count in bytes) and writes it UTF-8 encoded.
class KVXUTF8EncodingOutputStream : public KVXEncodingOutputStream {
public:
    KVXUTF8EncodingOutputStream(KVXOutputStream* target, bool ownsTarget);

    // Returns the target's result: the UTF-8 bytes written.
    size_t write(const void* text, size_t count) override;
};

// Takes text and writes it XML-escaped. Narrow input is escaped byte by byte;
// wide input (the count in bytes, ending early at a zero unit) has every
// control and non-ASCII unit turned into a numeric reference and is written
// as wide text.
class KVXXMLEncodingOutputStream : public KVXEncodingOutputStream {
public:
    KVXXMLEncodingOutputStream(KVXOutputStream* target, bool ownsTarget, bool wideInput);
    ~KVXXMLEncodingOutputStream() override;

    size_t write(const void* text, size_t count) override;

    bool wideInput() const { return _wideInput; }

private:
    const KVXWChar* _terminated(const KVXWChar* text, size_t units);

    bool _wideInput;
    KVXWChar* _input;
    size_t _inputUnits;
};

} // namespace KVXCore

#endif
