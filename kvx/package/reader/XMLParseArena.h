#ifndef KVX_PACKAGE_READER_XMLPARSEARENA_H
#define KVX_PACKAGE_READER_XMLPARSEARENA_H

#include <cstddef>
#include <memory>
#include <vector>

namespace KVXToolkit {

// The memory of one parser for one document. Small blocks are cut from
// chunks and go all together when the document is done, so that a parser
// that made a few hundred small blocks costs no frees one by one; large
// blocks (a document's buffer) are heap blocks of their own, freed as soon
// as they are let go. Blocks are aligned as malloc's are. Under the memory
// checkers every block is a heap block of its own.
class KVXXMLParseArena {
public:
    KVXXMLParseArena();
    ~KVXXMLParseArena();
    KVXXMLParseArena(const KVXXMLParseArena&) = delete;
    KVXXMLParseArena& operator=(const KVXXMLParseArena&) = delete;

    // Null when memory runs out, as malloc.
    void* allocate(size_t bytes);
    // As realloc: null (the block kept) when memory runs out.
    void* reallocate(void* block, size_t bytes);
    void free(void* block);
    // Every block goes; the first chunk stays for the next document.
    void release();

    // Bytes handed out that are still held, small blocks let go included.
    size_t heldBytes() const { return _smallBytes + _largeBytes; }

private:
    struct Large;
    struct Links {
        Links* previous;
        Links* next;
    };
    void* _allocateLarge(size_t bytes);
    void* _allocateSmall(size_t bytes);
    static void _unlink(Large* large);

    std::vector<std::unique_ptr<unsigned char[]>> _chunks;
    size_t _chunkUsed = 0;
    size_t _chunkSize = 0;
    // A ring through every large block, this its sentinel.
    Links _large;
    size_t _smallBytes = 0;
    size_t _largeBytes = 0;
};

} // namespace KVXToolkit

#endif
