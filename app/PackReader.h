#pragma once
// Reads the files of a scan on a thread of its own, ahead of their parse on
// the caller's: the platform's opening and reading of one pack then runs
// while the parser and the handlers work on the one before. The files come
// out in the order the walk names them, each whole in memory, or marked as
// left to the caller (larger than the read-ahead) or as failed. What is
// read ahead and not yet taken stays under the read-ahead and one file.
#include <cstddef>
#include <exception>
#include <functional>
#include <memory>

#include "classlib/core/Types.h"

class TPackReader {
public:
    enum class TPackState {
        Read,   // Bytes() holds the whole file
        Large,  // larger than the read-ahead, no memory to hold it whole,
                // or its read failed: the caller reads it itself
        Failed, // could not be opened or read
        NotAFile, // a folder, a device or a pipe named like a pack
    };

    // Memory of the system's, given back to it.
    struct TReleasePages {
        void operator()(char* pages) const noexcept;
    };
    using TPages = std::unique_ptr<char, TReleasePages>;

    // A file as the walk named it and what reading it gave. Taking the next
    // one hands this one's memory back to the reader for a later file.
    class TPack {
    public:
        const String& Path() const { return path_; }
        TPackState State() const { return state_; }
        const char* Bytes() const { return data_.get(); }
        std::size_t Size() const { return size_; }
        // What stopped the read beyond the file itself (memory, say); null
        // when the file could not be opened or read, or nothing failed.
        const std::exception_ptr& Failure() const { return failure_; }
        // The system's code when the file could not be opened; 0 otherwise.
        unsigned long OpenError() const { return openError_; }

    private:
        friend class TPackReader;
        String path_;
        TPackState state_ = TPackState::Failed;
        TPages data_;
        std::size_t capacity_ = 0;
        std::size_t size_ = 0;
        std::exception_ptr failure_;
        unsigned long openError_ = 0;
    };

    // Names one file to read (its folder and its name).
    using TVisit = std::function<void(const String& folder, const String& name)>;
    // Calls visit for every file to read, in order. It runs on the reader's
    // thread: it may use nothing that another thread changes meanwhile.
    using TWalk = std::function<void(const TVisit& visit)>;

    // Starts the thread, which walks and reads at once.
    TPackReader(TWalk walk, std::size_t readAhead);
    // Stops the thread (waiting for room at once, in the walk when it names
    // its next file) and waits for its end; a file it has open is closed.
    ~TPackReader();
    TPackReader(const TPackReader&) = delete;
    TPackReader& operator=(const TPackReader&) = delete;

    // The next file into pack, waiting for it; false after the last one.
    // What the walk raised is raised here, after the files it named before.
    bool Next(TPack& pack);

    // Memory the reader holds beside the file last taken: the files queued
    // and what it keeps for the next ones.
    std::size_t HeldBytes() const;

    // Reading threads of all readers that have not ended yet.
    static int LiveThreads();

private:
    struct TShared;
    std::unique_ptr<TShared> shared_;
};
