#include "kvx/package/reader/XMLParseArena.h"

#include <cstdint>
#include <cstdlib>
#include <cstring>
#include <new>

#if defined(__SANITIZE_ADDRESS__) || defined(__SANITIZE_THREAD__)
#define KVX_PLAIN_PARSE_BLOCKS 1
#elif defined(__has_feature)
#if __has_feature(address_sanitizer) || __has_feature(thread_sanitizer) || __has_feature(memory_sanitizer)
#define KVX_PLAIN_PARSE_BLOCKS 1
#endif
#endif

namespace KVXToolkit {

namespace {

// The size and kind of a block lie just in front of it, for both kinds.
struct Small {
    size_t size;
    size_t kind;
};
const size_t kSmallKind = 0x5A11;
const size_t kLargeKind = 0x1A26E;

const size_t kAlign = 16;
const size_t kChunkBytes = size_t(32) << 10;

// A parser's own blocks are a few hundred bytes; its buffers and long pools
// are larger and go to the heap. The checkers see every block come and go.
bool isLarge(size_t bytes)
{
#ifdef KVX_PLAIN_PARSE_BLOCKS
    (void)bytes;
    return true;
#else
    return bytes >= (size_t(4) << 10);
#endif
}

size_t roundUp(size_t bytes)
{
    return (bytes + kAlign - 1) & ~(kAlign - 1);
}

size_t kindOf(const void* block)
{
    return static_cast<const size_t*>(block)[-1];
}

size_t sizeOf(const void* block)
{
    return static_cast<const size_t*>(block)[-2];
}

} // namespace

// Its links first, so that a link of the ring leads back to its block.
struct KVXXMLParseArena::Large {
    Links links;
    size_t size;
    size_t kind;
};

KVXXMLParseArena::KVXXMLParseArena()
{
    static_assert(sizeof(Small) % kAlign == 0 && sizeof(Large) % kAlign == 0, "headers keep blocks aligned");
    _large.previous = &_large;
    _large.next = &_large;
}

KVXXMLParseArena::~KVXXMLParseArena()
{
    release();
}

void* KVXXMLParseArena::allocate(size_t bytes)
{
    return isLarge(bytes) ? _allocateLarge(bytes) : _allocateSmall(bytes);
}

void* KVXXMLParseArena::_allocateLarge(size_t bytes)
{
    if (bytes > SIZE_MAX - sizeof(Large))
        return nullptr;
    Large* large = static_cast<Large*>(std::malloc(sizeof(Large) + bytes));
    if (!large)
        return nullptr;
    large->size = bytes;
    large->kind = kLargeKind;
    large->links.previous = &_large;
    large->links.next = _large.next;
    _large.next->previous = &large->links;
    _large.next = &large->links;
    _largeBytes += bytes;
    return large + 1;
}

void* KVXXMLParseArena::_allocateSmall(size_t bytes)
{
    const size_t need = sizeof(Small) + roundUp(bytes);
    if (_chunks.empty() || _chunkSize - _chunkUsed < need) {
        try {
            _chunks.reserve(_chunks.size() + 1);
        } catch (const std::bad_alloc&) {
            return nullptr;
        }
        // Only the first chunk outlives a document: a chunk made for one
        // is made at the common size, so that it can be that first one.
        unsigned char* chunk = new (std::nothrow) unsigned char[kChunkBytes];
        if (!chunk)
            return nullptr;
        _chunks.emplace_back(chunk);
        _chunkSize = kChunkBytes;
        _chunkUsed = 0;
    }
    Small* small = reinterpret_cast<Small*>(_chunks.back().get() + _chunkUsed);
    _chunkUsed += need;
    small->size = roundUp(bytes);
    small->kind = kSmallKind;
    _smallBytes += small->size;
    return small + 1;
}

void* KVXXMLParseArena::reallocate(void* block, size_t bytes)
{
    if (!block)
        return allocate(bytes);
    if (kindOf(block) == kLargeKind) {
        if (bytes > SIZE_MAX - sizeof(Large))
            return nullptr;
        Large* old = static_cast<Large*>(block) - 1;
        const size_t oldSize = old->size;
        Large* moved = static_cast<Large*>(std::realloc(old, sizeof(Large) + bytes));
        if (!moved)
            return nullptr;
        // The neighbours still name the old place.
        moved->links.previous->next = &moved->links;
        moved->links.next->previous = &moved->links;
        moved->size = bytes;
        _largeBytes = _largeBytes - oldSize + bytes;
        return moved + 1;
    }
    const size_t room = sizeOf(block);
    if (bytes <= room)
        return block;
    void* grown = allocate(bytes);
    if (grown)
        std::memcpy(grown, block, room);
    return grown;
}

void KVXXMLParseArena::free(void* block)
{
    if (!block || kindOf(block) != kLargeKind)
        return;
    Large* large = static_cast<Large*>(block) - 1;
    _largeBytes -= large->size;
    _unlink(large);
    std::free(large);
}

void KVXXMLParseArena::_unlink(Large* large)
{
    large->links.previous->next = large->links.next;
    large->links.next->previous = large->links.previous;
}

void KVXXMLParseArena::release()
{
    for (Links* link = _large.next; link != &_large;) {
        Links* next = link->next;
        std::free(reinterpret_cast<Large*>(link));
        link = next;
    }
    _large.previous = &_large;
    _large.next = &_large;
    if (_chunks.size() > 1)
        _chunks.resize(1);
    _chunkUsed = 0;
    _smallBytes = 0;
    _largeBytes = 0;
}

} // namespace KVXToolkit
