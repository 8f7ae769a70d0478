#pragma once
// The record cipher of password-protected tables, memo texts and index pages.
#include "classlib/core/Types.h"

enum TjqCipherDirection { cdEncipher, cdDecipher };

// Enciphers (or deciphers: the same bytes) count bytes from source into
// destination, which may be the same buffer. The position counter starts at 0
// on every call. Returns 0 when an empty password only copied, 1 after
// enciphering, -1 after deciphering.
int Encipher(const String& password, const void* source, void* destination, int count,
             TjqCipherDirection direction);
