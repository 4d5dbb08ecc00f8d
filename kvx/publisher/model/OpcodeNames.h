#ifndef KVX_PUBLISHER_MODEL_OPCODENAMES_H
#define KVX_PUBLISHER_MODEL_OPCODENAMES_H

#include <cstddef>

// The opcode's name as log lines show it, blank-padded to 20 characters;
// unnamed opcodes show a placeholder carrying their code.
const char* Y3DOpcodeName(unsigned char opcode);

// "0x22 (\")    Color               " for a printable opcode, else
// "0xFF        <Extended>          ". Always zero-terminated when size > 0.
void Y3DOpcodeText(unsigned char opcode, char* buffer, size_t size);

#endif
