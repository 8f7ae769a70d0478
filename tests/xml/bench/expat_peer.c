/* The peer of xml_parse_bench: the system's expat parsing the same files
 * with handlers that only count, built for the host and started by the
 * benchmark through Wine's launcher. windows-1251 is not one of expat's own
 * encodings: its table is made with iconv and handed over as an unknown
 * encoding, as a program reading these packs with expat would do.
 *
 *   expat_peer <folder> <rounds> <result-file>
 *
 * Parses every file under folder whose name ends in ".XML" (any case), in
 * name order, rounds times, reading each file; then as many rounds over the
 * files' bytes read into memory beforehand. Writes "seconds",
 * "memory_seconds", "bytes" and "events" lines (the best rounds' seconds). */
#define _XOPEN_SOURCE 700
#include <expat.h>
#include <ftw.h>
#include <iconv.h>
#include <stdio.h>
#include <stdlib.h>
#include <string.h>
#include <strings.h>
#include <time.h>

static char** names;
static size_t count, capacity;
static long long bytes;

static int Collect(const char* path, const struct stat* st, int kind, struct FTW* ftw)
{
    (void)ftw;
    const size_t n = strlen(path);
    if (kind != FTW_F || n < 4 || strcasecmp(path + n - 4, ".xml") != 0)
        return 0;
    if (count == capacity) {
        capacity = capacity ? capacity * 2 : 1024;
        names = realloc(names, capacity * sizeof *names);
    }
    names[count++] = strdup(path);
    bytes += st->st_size;
    return 0;
}

static int ByName(const void* a, const void* b)
{
    return strcmp(*(char* const*)a, *(char* const*)b);
}

static int cp1251[256];

static void MakeTable(void)
{
    iconv_t cd = iconv_open("UTF-32LE", "CP1251");
    for (int b = 0; b < 256; ++b) {
        char in = (char)b;
        unsigned char out[4];
        char* ip = &in;
        char* op = (char*)out;
        size_t il = 1, ol = 4;
        cp1251[b] = cd != (iconv_t)-1 && iconv(cd, &ip, &il, &op, &ol) != (size_t)-1
                        ? out[0] | out[1] << 8 | out[2] << 16 | out[3] << 24
                        : -1;
    }
    if (cd != (iconv_t)-1)
        iconv_close(cd);
}

static int XMLCALL UnknownEncoding(void* data, const XML_Char* name, XML_Encoding* info)
{
    (void)data;
    if (strcasecmp(name, "windows-1251") != 0)
        return XML_STATUS_ERROR;
    memcpy(info->map, cp1251, sizeof cp1251);
    info->data = NULL;
    info->convert = NULL;
    info->release = NULL;
    return XML_STATUS_OK;
}

/* What the benchmark's own handlers do: count the events. */
static long long events;

static void XMLCALL Start(void* data, const XML_Char* name, const XML_Char** attributes)
{
    (void)data, (void)name, (void)attributes;
    ++events;
}

static void XMLCALL End(void* data, const XML_Char* name)
{
    (void)data, (void)name;
    ++events;
}

static void XMLCALL Text(void* data, const XML_Char* text, int length)
{
    (void)data, (void)text, (void)length;
    ++events;
}

static void Prepare(XML_Parser parser)
{
    XML_ParserReset(parser, NULL);
    XML_SetUnknownEncodingHandler(parser, UnknownEncoding, NULL);
    XML_SetElementHandler(parser, Start, End);
    XML_SetCharacterDataHandler(parser, Text);
}

static double Now(void)
{
    struct timespec t;
    clock_gettime(CLOCK_MONOTONIC, &t);
    return (double)t.tv_sec + (double)t.tv_nsec / 1e9;
}

static int ParseFile(XML_Parser parser, const char* path)
{
    FILE* f = fopen(path, "rb");
    if (!f)
        return 0;
    Prepare(parser);
    int ok = 1;
    for (;;) {
        void* buffer = XML_GetBuffer(parser, 65536);
        const size_t got = fread(buffer, 1, 65536, f);
        const int last = got < 65536;
        if (XML_ParseBuffer(parser, (int)got, last) != XML_STATUS_OK) {
            ok = 0;
            break;
        }
        if (last)
            break;
    }
    fclose(f);
    return ok;
}

int main(int argc, char** argv)
{
    if (argc < 4)
        return 2;
    const int rounds = atoi(argv[2]);
    if (nftw(argv[1], Collect, 16, FTW_PHYS) != 0)
        return 1;
    qsort(names, count, sizeof *names, ByName);
    MakeTable();
    XML_Parser parser = XML_ParserCreate(NULL);
    double best = 0;
    long long roundEvents = 0;
    for (int r = 0; r < rounds; ++r) {
        events = 0;
        const double t0 = Now();
        for (size_t i = 0; i < count; ++i)
            if (!ParseFile(parser, names[i])) {
                fprintf(stderr, "expat_peer: %s: %s\n", names[i], XML_ErrorString(XML_GetErrorCode(parser)));
                return 1;
            }
        const double seconds = Now() - t0;
        if (r == 0 || seconds < best)
            best = seconds;
        roundEvents = events;
    }

    char** texts = malloc(count * sizeof *texts);
    long* lengths = malloc(count * sizeof *lengths);
    for (size_t i = 0; i < count; ++i) {
        FILE* f = fopen(names[i], "rb");
        if (!f)
            return 1;
        fseek(f, 0, SEEK_END);
        lengths[i] = ftell(f);
        fseek(f, 0, SEEK_SET);
        texts[i] = malloc((size_t)lengths[i] + 1);
        if (fread(texts[i], 1, (size_t)lengths[i], f) != (size_t)lengths[i])
            return 1;
        fclose(f);
    }
    double bestMemory = 0;
    for (int r = 0; r < rounds; ++r) {
        const double t0 = Now();
        for (size_t i = 0; i < count; ++i) {
            Prepare(parser);
            if (XML_Parse(parser, texts[i], (int)lengths[i], 1) != XML_STATUS_OK) {
                fprintf(stderr, "expat_peer: %s: %s\n", names[i], XML_ErrorString(XML_GetErrorCode(parser)));
                return 1;
            }
        }
        const double seconds = Now() - t0;
        if (r == 0 || seconds < bestMemory)
            bestMemory = seconds;
    }
    XML_ParserFree(parser);
    FILE* out = fopen(argv[3], "w");
    if (!out)
        return 1;
    fprintf(out, "seconds %.6f\nmemory_seconds %.6f\nbytes %lld\nevents %lld\nfiles %zu\n", best, bestMemory, bytes,
            roundEvents, count);
    fclose(out);
    return 0;
}
