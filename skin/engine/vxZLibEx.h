#pragma once
// A read-only stream that inflates a zlib stream (RFC 1950) from a source
// stream and leaves the source just after the compressed data, so that
// compressed entries can follow one another without stored lengths.
#include <memory>

#include "classlib/core/Events.h"
#include "classlib/core/Exceptions.h"
#include "classlib/core/Streams.h"

class EZLibError : public Exception {
public:
    EZLibError(String message, int errorCode) : Exception(std::move(message)), ErrorCode(errorCode) {}
    int ErrorCode;
};

class EZDecompressionError : public EZLibError {
public:
    // The message of a zlib result code ("data error" ...).
    explicit EZDecompressionError(int code);
    EZDecompressionError(String message, int code) : EZLibError(std::move(message), code) {}
};

class TCustomZStream : public TStream {
public:
    ~TCustomZStream() override;
    // Called after every read of the source.
    TNotifyEvent OnProgress;

protected:
    explicit TCustomZStream(TStream* source);
    void NotifyProgress();

    struct ZState;
    TStream* SourceStream;
    Int64 SourcePosition;
    std::unique_ptr<ZState> state_;
};

class TZDecompressionStream : public TCustomZStream {
public:
    // Starts at the source's current position; raises EZDecompressionError
    // when inflate cannot start.
    explicit TZDecompressionStream(TStream* source);
    ~TZDecompressionStream() override;

    Int64 Read(void* buffer, Int64 count) override;
    // Always raises "Invalid ZStream operation!".
    Int64 Write(const void* buffer, Int64 count) override;
    // To 0 from the beginning, forward by reading, to the end by reading;
    // returns the bytes produced so far.
    Int64 Seek(Int64 offset, TSeekOrigin origin) override;
    // Whether inflate has reached the end of the zlib stream.
    bool StreamEnded() const;

private:
    Int64 start_;
    Int64 produced_ = 0;
};

// A negative zlib result raises EZDecompressionError; others are returned.
int CheckInflateResult(int code);
