/*
 * Implements the traditional zip stream cipher on top of zlib's CRC table. Three key words start
 * from fixed constants, absorb the password and then change with each plaintext byte. One tZipKeys
 * therefore has to pass through zipInitKeys, the header and the data in file order, though the
 * data may be cut into chunks of any size.
 */
#include "kvxcore/zip/ZipCrypt.h"

#include <zlib.h>

#include <cerrno>
#include <cstring>
#include <sys/random.h>

namespace KVXCore {

namespace {

const z_crc_t* crcTable()
{
    static const z_crc_t* table = get_crc_table();
    return table;
}

inline uint32_t crcStep(const z_crc_t* table, uint32_t crc, uint8_t byte)
{
    return table[(crc ^ byte) & 0xFF] ^ (crc >> 8);
}

inline void updateKeys(const z_crc_t* table, tZipKeys& keys, uint8_t plain)
{
    keys.key[0] = crcStep(table, keys.key[0], plain);
    keys.key[1] = (keys.key[1] + (keys.key[0] & 0xFF)) * 134775813u + 1u;
    keys.key[2] = crcStep(table, keys.key[2], uint8_t(keys.key[1] >> 24));
}

inline uint8_t keystreamByte(const tZipKeys& keys)
{
    // Neither factor exceeds 0xFFFF, so the product fits 32 bits. With key[2] at 0x34567890, t is
    // 0x7892, the product 30866 * 30867 is 952740822, and the mask is 0xAB.
    uint32_t t = (keys.key[2] & 0xFFFF) | 2u;
    return uint8_t((t * (t ^ 1u)) >> 8);
}

inline uint8_t encryptByte(const z_crc_t* table, tZipKeys& keys, uint8_t plain)
{
    // The mask comes from the keys before this byte changes them, because a reader must unmask the
    // byte before it can update its own keys.
    uint8_t mask = keystreamByte(keys);
    updateKeys(table, keys, plain);
    return uint8_t(plain ^ mask);
}

bool randomBytes(uint8_t* out, size_t count)
{
    while (count > 0) {
        // A call may deliver fewer bytes than asked, or be interrupted by a signal, so the loop
        // continues until the count is used up.
        ssize_t n = getrandom(out, count, 0);
        if (n < 0) {
            if (errno == EINTR)
                continue;
            return false;
        }
        out += n;
        count -= size_t(n);
    }
    return true;
}

} // namespace

void zipInitKeys(const char* password, tZipKeys& keys)
{
    const z_crc_t* table = crcTable();
    keys.key[0] = 0x12345678u;
    keys.key[1] = 0x23456789u;
    keys.key[2] = 0x34567890u;
    // A null or empty password leaves the three constants unchanged.
    for (const char* p = password; p && *p; ++p)
        updateKeys(table, keys, uint8_t(*p));
}

int zipEncryptionHeader(uint32_t checkWord, uint8_t header[kZipEncryptionHeaderSize], tZipKeys& keys)
{
    const z_crc_t* table = crcTable();
    // Readers never check these bytes, but two headers must not share them:
    // equal headers under one password would give equal keystreams.
    if (!randomBytes(header, kZipEncryptionHeaderSize - 2))
        return -1;
    header[10] = uint8_t(checkWord >> 16);
    header[11] = uint8_t(checkWord >> 24);
    for (size_t i = 0; i < kZipEncryptionHeaderSize; ++i)
        header[i] = encryptByte(table, keys, header[i]);
    return 0;
}

void zipEncryptBytes(uint8_t* bytes, size_t count, tZipKeys& keys)
{
    const z_crc_t* table = crcTable();
    tZipKeys k = keys;
    for (size_t i = 0; i < count; ++i)
        bytes[i] = encryptByte(table, k, bytes[i]);
    keys = k;
    zipWipe(&k, sizeof k);
}

void zipDecryptBytes(uint8_t* bytes, size_t count, tZipKeys& keys)
{
    const z_crc_t* table = crcTable();
    tZipKeys k = keys;
    for (size_t i = 0; i < count; ++i) {
        // The keys advance on the recovered plain byte, matching encryptByte, so the XOR has to
        // come first.
        bytes[i] = uint8_t(bytes[i] ^ keystreamByte(k));
        updateKeys(table, k, bytes[i]);
    }
    keys = k;
    zipWipe(&k, sizeof k);
}

void zipWipe(void* bytes, size_t count)
{
    if (bytes && count)
        explicit_bzero(bytes, count);
}

} // namespace KVXCore
