#include "vxZLibEx.h"

#include <algorithm>

#include <zlib.h>

#include <cstring>

namespace {

const char* const SInvalidOperation = "Invalid ZStream operation!";
constexpr int kInputSize = 65536;

const char* ZErrorText(int code)
{
    switch (code) {
    case 2: return "need dictionary";
    case 1: return "stream end";
    case 0: return "ok";
    case -1: return "file error";
    case -2: return "stream error";
    case -3: return "data error";
    case -4: return "insufficient memory";
    case -5: return "buffer error";
    case -6: return "incompatible version";
    default: return "";
    }
}

// Memory for zlib from the program's heap; zlib copies with its own
// memcpy, so no ZMemCopy is handed over.
voidpf ZAllocMem(voidpf, uInt items, uInt size) { return ::operator new(static_cast<std::size_t>(items) * size, std::nothrow); }
void ZFreeMem(voidpf, voidpf block) { ::operator delete(block); }

} // namespace

EZDecompressionError::EZDecompressionError(int code) : EZLibError(ZErrorText(code), code) {}

int CheckInflateResult(int code)
{
    if (code < 0)
        throw EZDecompressionError(code);
    return code;
}

struct TCustomZStream::ZState {
    z_stream stream{};
    Byte InputBuffer[kInputSize];
    bool ended = false;
};

TCustomZStream::TCustomZStream(TStream* source)
    : SourceStream(source), SourcePosition(source->Position()), state_(new ZState)
{
    state_->stream.zalloc = ZAllocMem;
    state_->stream.zfree = ZFreeMem;
}

TCustomZStream::~TCustomZStream() = default;

void TCustomZStream::NotifyProgress()
{
    if (OnProgress)
        OnProgress(this);
}

TZDecompressionStream::TZDecompressionStream(TStream* source) : TCustomZStream(source), start_(SourcePosition)
{
    // The macro passes zlib's own version and the real record size.
    CheckInflateResult(inflateInit(&state_->stream));
}

TZDecompressionStream::~TZDecompressionStream() { inflateEnd(&state_->stream); }

bool TZDecompressionStream::StreamEnded() const { return state_->ended; }

Int64 TZDecompressionStream::Read(void* buffer, Int64 count)
{
    z_stream& z = state_->stream;
    Int64 left = count;
    Byte* out = static_cast<Byte*>(buffer);
    if (SourceStream->Position() != SourcePosition)
        SourceStream->SetPosition(SourcePosition);
    while (left > 0 && !state_->ended) {
        if (z.avail_in == 0) {
            const Int64 got = SourceStream->Read(state_->InputBuffer, kInputSize);
            if (got == 0)
                break;
            z.next_in = state_->InputBuffer;
            z.avail_in = static_cast<uInt>(got);
            SourcePosition = SourceStream->Position();
            NotifyProgress();
        }
        const uInt chunk = static_cast<uInt>(std::min<Int64>(left, 0x40000000));
        z.next_out = out;
        z.avail_out = chunk;
        const int result = CheckInflateResult(inflate(&z, Z_NO_FLUSH));
        const uInt made = chunk - z.avail_out;
        out += made;
        left -= made;
        if (result == Z_STREAM_END)
            state_->ended = true;
        else if (result == Z_NEED_DICT)
            // A stream asking for a preset dictionary makes no progress
            // without one: going on would loop for ever.
            throw EZDecompressionError(result);
    }
    if (state_->ended && z.avail_in > 0) {
        // Give the bytes after the zlib stream back to the source.
        SourceStream->SetPosition(SourceStream->Position() - z.avail_in);
        SourcePosition = SourceStream->Position();
        z.avail_in = 0;
    }
    produced_ += count - left;
    return count - left;
}

Int64 TZDecompressionStream::Write(const void*, Int64) { throw EZDecompressionError(SInvalidOperation, -2); }

Int64 TZDecompressionStream::Seek(Int64 offset, TSeekOrigin origin)
{
    Byte discard[8192];
    // Read and discard; a seek past the end stops at the bytes produced.
    const auto skip = [&](Int64 n) {
        while (n > 0) {
            const Int64 got = Read(discard, std::min<Int64>(n, sizeof discard));
            if (got <= 0)
                return;
            n -= got;
        }
    };
    if (offset == 0 && origin == soBeginning) {
        inflateReset(&state_->stream);
        state_->stream.avail_in = 0;
        state_->ended = false;
        // Back to where this zlib stream began, which need not be the
        // source's start (entries of a pack follow one another).
        SourceStream->SetPosition(start_);
        SourcePosition = start_;
        produced_ = 0;
    } else if ((origin == soCurrent && offset >= 0) || (origin == soBeginning && offset > produced_)) {
        skip(origin == soCurrent ? offset : offset - produced_);
    } else if (origin == soEnd && offset == 0) {
        while (Read(discard, 8192) > 0) {
        }
    } else if (!(origin == soBeginning && offset == produced_)) {
        // A seek to where the stream already stands is an empty skip, not
        // a backward one: it is answered, not refused.
        throw EZDecompressionError(SInvalidOperation, -2);
    }
    return produced_;
}
