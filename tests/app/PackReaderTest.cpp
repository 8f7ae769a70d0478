// The reading thread of the folder scan: files come out in the walk's
// order, whole or marked; no more is read ahead than the bound allows; the
// thread ends, with no file left open, however the reader is left.
#include <gtest/gtest.h>

#include <algorithm>
#include <atomic>
#include <stdexcept>
#include <utility>
#include <vector>

#include "app/PackReader.h"
#include "classlib/core/WinApi.h"
#include "classlib/core/Files.h"
#include "classlib/core/Format.h"
#include "classlib/core/Streams.h"
#include "tests/classlib/controls/Driver.h"
#include "tests/classlib/core/FileTestFolder.h"

namespace {

using State = TPackReader::TPackState;

class PackReaderTest : public FileTestFolder {
protected:
    void TearDown() override
    {
        EXPECT_EQ(TPackReader::LiveThreads(), 0) << "a reading thread outlived its reader";
        FileTestFolder::TearDown();
    }

    // A walk naming these files of the test folder, in this order, counting
    // the names it has given.
    TPackReader::TWalk Walk(std::vector<String> names, std::atomic<int>* named = nullptr)
    {
        return [this, names, named](const TPackReader::TVisit& visit) {
            for (const String& name : names) {
                if (named)
                    ++*named;
                visit(ExcludeTrailingPathDelimiter(Path("")), name);
            }
        };
    }

    // Whether nothing holds the file open: it can be written alone.
    bool Closed(const String& name) const
    {
        return FileExists(Path(name)) && FileOpenedAlone(Path(name));
    }

    static bool FileOpenedAlone(const String& path)
    {
        const NativeUInt file = FileOpen(path, fmOpenReadWrite | fmShareExclusive);
        if (file == INVALID_FILE_HANDLE)
            return false;
        FileClose(file);
        return true;
    }
};

TEST_F(PackReaderTest, FilesComeInTheWalksOrderWholeOrMarked)
{
    constexpr std::size_t kAhead = 1000;
    struct Case {
        const char* name;
        String contents; // written unless the file is missing
        State state;
        bool write = true;
        unsigned long error = 0; // why the system refused to open it
    };
    const Case cases[] = {
        {"first.xml", "<a>Иванов</a>", State::Read},
        {"empty.xml", "", State::Read},
        {"bound.xml", String(kAhead, 'x'), State::Read},
        {"large.xml", String(kAhead + 1, 'y'), State::Large},
        {"missing.xml", "", State::Failed, false, ERROR_FILE_NOT_FOUND},
        {"locked.xml", "<b/>", State::Failed, true, ERROR_SHARING_VIOLATION},
        // No file on disk: never read, however long it would go on.
        {"folder.xml", "", State::NotAFile, false, ERROR_ACCESS_DENIED},
        {"NUL", "", State::NotAFile, false},
        {"last.xml", "<c>Петров</c>", State::Read},
    };
    std::vector<String> names;
    for (const Case& c : cases) {
        names.push_back(c.name);
        if (c.write)
            WriteFile(c.name, c.contents);
    }
    ASSERT_TRUE(CreateDir(Path("folder.xml")));
    TFileStream lock(Path("locked.xml"), fmOpenRead | fmShareExclusive);
    {
        TPackReader reader(Walk(names), kAhead);
        TPackReader::TPack pack;
        for (const Case& c : cases) {
            ASSERT_TRUE(reader.Next(pack)) << c.name;
            EXPECT_EQ(pack.Path(), Path(c.name));
            EXPECT_EQ(static_cast<int>(pack.State()), static_cast<int>(c.state)) << c.name;
            EXPECT_FALSE(pack.Failure()) << c.name;
            EXPECT_EQ(pack.OpenError(), c.error) << c.name;
            if (c.state == State::Read) {
                EXPECT_EQ(String(pack.Bytes(), pack.Size()), c.contents) << c.name;
            }
        }
        EXPECT_FALSE(reader.Next(pack));
        EXPECT_FALSE(reader.Next(pack)) << "the end stays the end";
    }
    for (const char* name : {"first.xml", "bound.xml", "large.xml", "last.xml"})
        EXPECT_TRUE(Closed(name)) << name;
}

// Two files fill the read-ahead: the third is not even opened until one is
// taken, so what it holds then is what comes out. The bound counts the
// memory a file holds (64 KiB steps), not its bytes: by their bytes alone
// two files of these would leave room for a third.
TEST_F(PackReaderTest, ReadsNoFurtherAheadThanItsBound)
{
    constexpr std::size_t kFile = 40000;
    std::vector<String> names;
    for (int n = 1; n <= 5; ++n) {
        names.push_back(Format("f%d.xml", n));
        WriteFile(names.back(), String(kFile, static_cast<char>('0' + n)));
    }
    std::atomic<int> named{0};
    TPackReader reader(Walk(names, &named), 100000);
    ASSERT_TRUE(driver::PumpUntil([&] { return named >= 3; }));
    ASSERT_TRUE(Closed("f3.xml")) << "the file beyond the bound was opened";
    WriteFile("f3.xml", "changed");
    TPackReader::TPack pack;
    for (const String& expected : {String(kFile, '1'), String(kFile, '2'), String("changed"), String(kFile, '4'),
                                   String(kFile, '5')}) {
        ASSERT_TRUE(reader.Next(pack));
        EXPECT_EQ(String(pack.Bytes(), pack.Size()), expected) << pack.Path();
    }
    EXPECT_FALSE(reader.Next(pack));
}

// Memory handed back by the caller is kept for the next files only within
// the read-ahead: small and large files taken in turn leave no pile of
// large buffers behind them, whichever way the reader and the caller meet.
TEST_F(PackReaderTest, MemoryKeptForLaterFilesStaysWithinTheBound)
{
    constexpr std::size_t kAhead = 1024 * 1024, kSmall = 100, kLarge = 900 * 1024;
    // Which files are large, of 120: every other one; one in eight, so
    // that many small ones are taken while the reader waits for room.
    const struct {
        const char* name;
        int every;
    } cases[] = {{"every other", 2}, {"one in eight", 8}};
    for (const auto& c : cases) {
        std::vector<String> names;
        std::vector<std::size_t> sizes;
        for (int n = 0; n < 120; ++n) {
            names.push_back(Format("m%03d.xml", n));
            sizes.push_back(n % c.every == 0 ? kLarge : kSmall);
            WriteFile(names.back(), String(sizes.back(), static_cast<char>('a' + n % 26)));
        }
        TPackReader reader(Walk(names), kAhead);
        TPackReader::TPack pack;
        std::size_t most = 0;
        for (std::size_t size : sizes) {
            ASSERT_TRUE(reader.Next(pack)) << c.name;
            ASSERT_EQ(pack.Size(), size) << c.name << " " << pack.Path();
            // Let the reader catch up before the next file is taken.
            driver::PumpUntil([] { return false; }, 2);
            most = std::max(most, reader.HeldBytes());
        }
        EXPECT_FALSE(reader.Next(pack)) << c.name;
        // The queue may pass the bound by one file, and no more.
        EXPECT_LE(most, kAhead + 960 * 1024) << c.name;
    }
}

// With nothing to read ahead, every file but an empty one is left to the
// caller, in order, and nothing waits for room that can never come.
TEST_F(PackReaderTest, NoReadAheadLeavesTheFilesToTheCaller)
{
    WriteFile("a.xml", "<a/>");
    WriteFile("b.xml", "");
    WriteFile("c.xml", "<c/>");
    TPackReader reader(Walk({"a.xml", "b.xml", "c.xml"}), 0);
    TPackReader::TPack pack;
    for (const auto& [name, state] : {std::pair{"a.xml", State::Large}, std::pair{"b.xml", State::Read},
                                      std::pair{"c.xml", State::Large}}) {
        ASSERT_TRUE(reader.Next(pack)) << name;
        EXPECT_EQ(pack.Path(), Path(name));
        EXPECT_EQ(static_cast<int>(pack.State()), static_cast<int>(state)) << name;
    }
    EXPECT_FALSE(reader.Next(pack));
}

// What the walk raises comes after the files it named before, once.
TEST_F(PackReaderTest, AFailingWalkEndsAfterTheFilesItNamed)
{
    WriteFile("a.xml", "<a/>");
    TPackReader reader(
        [this](const TPackReader::TVisit& visit) {
            visit(ExcludeTrailingPathDelimiter(Path("")), "a.xml");
            visit(ExcludeTrailingPathDelimiter(Path("")), "gone.xml");
            throw std::runtime_error("walk failed");
        },
        1000);
    TPackReader::TPack pack;
    ASSERT_TRUE(reader.Next(pack));
    EXPECT_EQ(String(pack.Bytes(), pack.Size()), "<a/>");
    ASSERT_TRUE(reader.Next(pack));
    EXPECT_EQ(static_cast<int>(pack.State()), static_cast<int>(State::Failed));
    EXPECT_THROW(reader.Next(pack), std::runtime_error);
    EXPECT_FALSE(reader.Next(pack));
}

// A reader left before its end (a scan stopped by an error, a window
// closed) ends its thread wherever it stands and leaves no file open: in
// the wait for room, after the last file, in the middle of a walk that
// would never end by itself.
TEST_F(PackReaderTest, ALeftReaderEndsItsThreadAndClosesItsFiles)
{
    std::vector<String> names;
    for (int n = 0; n < 40; ++n) {
        names.push_back(Format("p%d.xml", n));
        WriteFile(names.back(), String(500, 'z'));
    }
    const String folder = ExcludeTrailingPathDelimiter(Path(""));
    const TPackReader::TWalk endless = [&](const TPackReader::TVisit& visit) {
        visit(folder, names[0]);
        for (int n = 0;; ++n)
            visit(folder, Format("none%d.xml", n));
    };
    struct Case {
        const char* name;
        TPackReader::TWalk walk;
        std::size_t ahead;
        int taken;
    };
    const Case cases[] = {
        {"nothing taken, waiting for room", Walk(names), 2000, 0},
        {"some taken, waiting for room", Walk(names), 2000, 7},
        {"all taken, the end not asked for", Walk(names), 2000, 40},
        {"in an endless walk", endless, std::size_t{1} << 30, 3},
    };
    for (const Case& c : cases) {
        {
            TPackReader reader(c.walk, c.ahead);
            TPackReader::TPack pack;
            for (int n = 0; n < c.taken; ++n)
                ASSERT_TRUE(reader.Next(pack)) << c.name;
        }
        EXPECT_EQ(TPackReader::LiveThreads(), 0) << c.name;
        for (const String& name : names)
            ASSERT_TRUE(Closed(name)) << c.name << ": " << name;
    }
}

} // namespace
