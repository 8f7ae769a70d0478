/*
 * XORs each byte with a mask ORed from its position's low 8 bits and the password's next
 * character, so a second run with the same password restores the bytes; direction sets just the
 * sign returned.
 */
#include "dbase/jq6_encrxm.h"

#include <cstring>

int Encipher(const String& password, const void* source, void* destination, int count,
             TjqCipherDirection direction)
{
    const auto* s = static_cast<const Byte*>(source);
    auto* d = static_cast<Byte*>(destination);
    if (password.empty()) {
        if (s != d && count > 0)
            std::memmove(d, s, static_cast<std::size_t>(count));
        return 0;
    }
    const std::size_t length = password.size();
    std::size_t k = 0;
    for (int i = 0; i < count; ++i) {
        const Byte mask = static_cast<Byte>((i % 256) | static_cast<unsigned char>(password[k]));
        d[i] = static_cast<Byte>(s[i] ^ mask);
        if (++k == length)
            k = 0;
    }
    return direction == cdEncipher ? 1 : -1;
}
