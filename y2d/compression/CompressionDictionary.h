#ifndef Y2D_COMPRESSIONDICTIONARY_H
#define Y2D_COMPRESSIONDICTIONARY_H

#include <cstddef>
#include <cstdint>

// The table both section coders start from: text and colour maps that
// streams are full of, so that the first opcodes of a section already find
// matches. The LZ method primes its window with it, zlib takes its first
// Zlib_Size bytes as the preset dictionary. Compressed sections read back
// only with a reader of the same table; zlib streams name it by its
// Adler-32, so a reader with another table refuses them.
class WT_Compression_Dictionary {
public:
    static constexpr size_t Size = 13523;
    static constexpr size_t Zlib_Size = 11476;

    static const uint8_t* bytes();
};

#endif
