#include "report/model/qvbGZip.h"

#include <cstdlib>
#include "classlib/core/Scoped.h"
#include "classlib/core/Streams.h"
#include "report/model/qvbZLib.h"

// A packed resource, as read here:
//   offset size  field
//   0      2     0x1F 0x8B
//   2      1     8 (deflate)
//   3      1     flags: at most FNAME (8)
//   4      4     Adler-32 of the data, most significant byte first
//   8      2     XFL, OS (skipped)
//   10     n     the stored name and a zero byte, when FNAME is set
//   ...          raw deflate data
//   size-8 8     CRC-32 and size (not read)
// The deflate data between a zlib header (0x78 0xDA) and the Adler-32 as
// its trailer is a zlib stream; inflating it checks the data.
void GUnzipResource(TStream* source, TMemoryStream* target, String& storedName)
{
    storedName.clear();
    unsigned char head[4] = {};
    unsigned char adler[4] = {};
    source->ReadBuffer(head, 4);
    if (head[0] == 0x1F && head[1] == 0x8B && head[2] == 8) {
        source->ReadBuffer(adler, 4);
        unsigned char skip[2];
        source->ReadBuffer(skip, 2);
        if (head[3] & 8) {
            char c;
            while (source->Read(&c, 1) == 1 && c != '\0')
                storedName += c;
        }
    }
    TMemoryStream zlib;
    const unsigned char zlibHeader[2] = {0x78, 0xDA};
    zlib.WriteBuffer(zlibHeader, 2);
    Int64 body = source->Size() - 8 - source->Position();
    if (body > 0)
        zlib.CopyFrom(source, body);
    zlib.WriteBuffer(adler, 4);

    void* out = nullptr;
    int outSize = 0;
    ZDecompressBuffer(zlib.Memory(), static_cast<int>(zlib.Size()), out, 0, outSize);
    {
        TScopeExit cleanUp([&] { std::free(out); });
        target->Seek(0, soEnd);
        target->WriteBuffer(out, outSize);
    }
}
