// Prints how long a skin manager takes to load and apply a folder skin of
// many sections, as a program does it (SkinDirectory, then SkinName):
// 5,000 to 40,000 sections without parents, and a chain of 2,000 sections,
// each naming the one before it as its PARENTCLASS and only the first
// holding values, beside 2,000 sections of the same text size without a
// chain. Every section's values are read through its parents, so a chain
// is the worst case of the inheritance.
#include <algorithm>
#include <cstdio>
#include <cstdlib>
#include <memory>

#include "classlib/core/Format.h"
#include "classlib/core/Units.h"
#include "classlib/core/WinApi.h"
#include "skin/engine/sSkinManager.h"
#include "tests/common/BenchSampler.h"
#include "tests/skin/engine/SkinMaker.h"

namespace {

const char* const kGlobal = "[GLOBALINFO]\r\nVERSION=8.0\r\n";

// count sections of a few values each, none inheriting.
String PlainSections(int count)
{
    String text = kGlobal;
    for (int i = 0; i < count; ++i)
        text += Format("[SECTION%d]\r\nCOLOR=%d\r\nFONTCOLOR=0\r\nTRANSPARENCY=%d\r\nSTATES=2\r\n", i,
                       (i * 7919) & 0xFFFFFF, i % 101);
    return text;
}

// A chain: section i names section i - 1 as its parent; only the first
// holds values.
String ChainSections(int count)
{
    String text = String(kGlobal) + "[LINK0]\r\nCOLOR=12632256\r\nTRANSPARENCY=20\r\n";
    for (int i = 1; i < count; ++i)
        text += Format("[LINK%d]\r\nPARENTCLASS=LINK%d\r\n", i, i - 1);
    return text;
}

// As many sections as the chain, each of one value, the text as long.
String PlainPeerOf(const String& chain, int count)
{
    String text = String(kGlobal) + "[LINK0]\r\nCOLOR=12632256\r\nTRANSPARENCY=20\r\n";
    for (int i = 1; i < count; ++i)
        text += Format("[LINK%d]\r\nFONTCOLOR=%d\r\n", i, i);
    while (text.size() < chain.size())
        text += "\r\n";
    return text;
}

double Now()
{
    LARGE_INTEGER f, t;
    QueryPerformanceFrequency(&f);
    QueryPerformanceCounter(&t);
    return double(t.QuadPart) / double(f.QuadPart);
}

// The processor time of this thread so far, in seconds: on a busy machine
// it says what the load cost better than the clock.
double ThreadSeconds()
{
    FILETIME created, exited, kernel, user;
    GetThreadTimes(GetCurrentThread(), &created, &exited, &kernel, &user);
    const auto seconds = [](const FILETIME& t) {
        return double((Int64(t.dwHighDateTime) << 32) | t.dwLowDateTime) / 1e7;
    };
    return seconds(kernel) + seconds(user);
}

struct Timing {
    double wall = 1e30, cpu = 1e30;
    std::size_t sections = 0;
};

// The time to load and apply the skin by name: the best of three, or of one
// run when that took longer than two seconds; the number of sections it
// had once applied.
Timing LoadTime(const String& folder, const String& name, const String& options)
{
    MakeFolderSkin(folder + "\\" + name, SkinEntries{{"Options.dat", options}});
    Timing best;
    for (int run = 0; run < 3 && (run == 0 || best.wall <= 2); ++run) {
        const double start = Now(), startCpu = ThreadSeconds();
        std::unique_ptr<TsSkinManager> manager(new TsSkinManager(nullptr));
        manager->SetSkinDirectory(folder);
        manager->SetSkinName(name);
        best.sections = manager->Sections.size();
        manager.reset();
        best.wall = std::min(best.wall, Now() - start);
        best.cpu = std::min(best.cpu, ThreadSeconds() - startCpu);
    }
    return best;
}

void Row(const char* what, int count, std::size_t textBytes, const Timing& t)
{
    std::printf("  %-32s %6d sections %8.1f KB %8.3f s %8.3f s cpu  (%zu loaded)\n", what, count, textBytes / 1024.0,
                t.wall, t.cpu, t.sections);
}

} // namespace

// An argument limits the largest skin (the quadratic loader of old took
// minutes beyond 10,000 sections).
int main(int argc, char** argv)
{
    const int largest = argc > 1 ? std::atoi(argv[1]) : 40000;
    InitializeUnits();
    Sampler sampler;
    const String folder = MakeTempFolder("xmlt-skinload");
    std::printf("Loading and applying a folder skin by name (best of three; clock and processor time):\n");
    for (int count : {5000, 10000, 20000, 40000}) {
        if (count > largest)
            break;
        const String text = PlainSections(count);
        Row("sections without parents", count, text.size(), LoadTime(folder, Format("plain%d", count), text));
    }
    const int chainLength = 2000;
    const String chain = ChainSections(chainLength);
    const String peer = PlainPeerOf(chain, chainLength);
    const Timing chained = LoadTime(folder, "chain", chain), plain = LoadTime(folder, "peer", peer);
    Row("a PARENTCLASS chain", chainLength, chain.size(), chained);
    Row("the same size without a chain", chainLength, peer.size(), plain);
    std::printf("  chain / without: %.2f (clock), %.2f (processor)\n", chained.wall / plain.wall,
                chained.cpu / std::max(plain.cpu, 1e-3));
    RemoveFolder(folder);
    FinalizeUnits();
    return 0;
}
