/*
 * Inflates a whole zlib stream held in memory into a malloc'ed block that grows until the stream
 * ends. ZDecompressBuffer drives zlib, and its init, inflate and end results pass through ZCheck,
 * which turns a negative code into an exception. Two scope guards then release zlib's state and
 * the block, and each is dismissed once its step has succeeded.
 */
#include "report/model/qvbZLib.h"

#include <cstdlib>
#include <cstring>
#include <zlib.h>

#include "classlib/core/Scoped.h"

namespace {

// zlib's message texts by result code, indexed by 2 - code.
const char* const zlibMessages[] = {
    "need dictionary", "stream end", "", "file error", "stream error",
    "data error", "insufficient memory", "buffer error", "incompatible version", "",
};

voidpf ZAlloc(voidpf, uInt items, uInt size)
{
    return std::calloc(items, size);
}

void ZFree(voidpf, voidpf block)
{
    std::free(block);
}

} // namespace

int ZCheck(int code)
{
    // Code -3 gives index 5, "data error"; codes below -7 fall outside the table and raise an
    // empty message.
    if (code < 0) {
        int index = 2 - code;
        const char* text = index >= 0 && index < 10 ? zlibMessages[index] : "";
        throw EZDecompressionError(text);
    }
    return code;
}

void ZDecompressBuffer(const void* inBuffer, int inSize, void*& outBuffer, int outEstimate, int& outSize)
{
    // 300 input bytes give 555 & ~255 = 512, which is both the default first size and the growth
    // step.
    const int delta = (inSize + 255) & ~255;
    if (outEstimate == 0)
        outEstimate = delta;
    outSize = outEstimate;
    outBuffer = std::malloc(static_cast<std::size_t>(outSize > 0 ? outSize : 1));
    if (!outBuffer)
        throw EOutOfMemory("Out of memory");
    {
        TScopeExit freeOnError([&] {
            std::free(outBuffer);
            outBuffer = nullptr;
        });
        z_stream strm;
        std::memset(&strm, 0, sizeof(strm));
        strm.zalloc = ZAlloc;
        strm.zfree = ZFree;
        strm.next_in = static_cast<Bytef*>(const_cast<void*>(inBuffer));
        strm.avail_in = static_cast<uInt>(inSize);
        strm.next_out = static_cast<Bytef*>(outBuffer);
        strm.avail_out = static_cast<uInt>(outSize);
        // Exactly what the inflateInit macro expands to, named directly as
        // the library's exported entry point; it adds no check of its own.
        ZCheck(inflateInit_(&strm, ZLIB_VERSION, static_cast<int>(sizeof(z_stream))));
        {
            TScopeExit endOnError([&] { inflateEnd(&strm); });
            // A full output makes inflate answer Z_OK, so the block grows and it is called again.
            // Cut-off input ends in Z_BUF_ERROR, which throws.
            while (ZCheck(inflate(&strm, Z_NO_FLUSH)) != Z_STREAM_END) {
                outSize += delta;
                void* grown = std::realloc(outBuffer, static_cast<std::size_t>(outSize));
                if (!grown)
                    throw EOutOfMemory("Out of memory");
                outBuffer = grown;
                // realloc may move the block, so the write pointer is rebuilt from total_out.
                strm.next_out = static_cast<Bytef*>(outBuffer) + strm.total_out;
                strm.avail_out = static_cast<uInt>(delta);
            }
            // Dismissed first, so that the checked inflateEnd below is the single one.
            endOnError.Dismiss();
        }
        ZCheck(inflateEnd(&strm));
        outSize = static_cast<int>(strm.total_out);
        if (void* fitted = std::realloc(outBuffer, static_cast<std::size_t>(outSize > 0 ? outSize : 1)))
            outBuffer = fitted;
        freeOnError.Dismiss();
    }
}
