#ifndef KVXCORE_ZIP_ZIPCRYPT_H
#define KVXCORE_ZIP_ZIPCRYPT_H

#include <cstddef>
#include <cstdint>

namespace KVXCore {

// The three keys of the traditional zip encryption.
struct tZipKeys {
    uint32_t key[3];
};

static const size_t kZipEncryptionHeaderSize = 12;

// Starts the keys from the password bytes up to the first zero byte.
void zipInitKeys(const char* password, tZipKeys& keys);

// Fills the twelve-byte encryption header (ten random bytes, then the two
// bytes 16-23 and 24-31 of the check word) and encrypts it; the keys go on
// from there into the entry's data. Returns 0, or -1 when the operating
// system gave no random bytes.
int zipEncryptionHeader(uint32_t checkWord, uint8_t header[kZipEncryptionHeaderSize], tZipKeys& keys);

// Encrypts in place.
void zipEncryptBytes(uint8_t* bytes, size_t count, tZipKeys& keys);

// Decrypts in place: what a reader does, for checking an entry that is to be
// copied as it is stored.
void zipDecryptBytes(uint8_t* bytes, size_t count, tZipKeys& keys);

// Clears memory that held password material; never optimised away.
void zipWipe(void* bytes, size_t count);

} // namespace KVXCore

#endif
