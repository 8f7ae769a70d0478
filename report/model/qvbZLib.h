#pragma once
// The report library's wrapper over zlib's inflate.
#include "classlib/core/Exceptions.h"

XMLT_EXCEPTION(EZLibError, Exception);
XMLT_EXCEPTION(EZDecompressionError, EZLibError);

// A negative zlib result raises EZDecompressionError with zlib's message;
// others are answered.
int ZCheck(int code);

// Inflates a zlib stream into a new block (freed with std::free) of exactly
// the produced size. The output starts with outEstimate bytes of room (the
// input size rounded up to 256 when 0) and grows by that rounded size.
void ZDecompressBuffer(const void* inBuffer, int inSize, void*& outBuffer, int outEstimate, int& outSize);
