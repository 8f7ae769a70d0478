#pragma once
// Table and memo files built byte by byte for the tests (the engine itself
// never creates a table), in a fresh folder per test.
#include <gtest/gtest.h>

#include <cstring>
#include <vector>

#include "classlib/core/Files.h"
#include "classlib/core/Streams.h"
#include "dbase/jq6_encrxm.h"
#include "tests/classlib/core/FileTestFolder.h"

struct DbfFieldSpec {
    const char* name;
    char type;
    int length; // "C" fields may be longer than 255
    int decimals;
};

inline void PutLE32(String& s, std::size_t at, unsigned v)
{
    for (int i = 0; i < 4; ++i)
        s[at + i] = static_cast<char>((v >> (8 * i)) & 0xFF);
}

inline void PutBE32(String& s, std::size_t at, unsigned v)
{
    for (int i = 0; i < 4; ++i)
        s[at + i] = static_cast<char>((v >> (8 * (3 - i))) & 0xFF);
}

inline unsigned GetLE32(const String& s, std::size_t at)
{
    unsigned v = 0;
    for (int i = 3; i >= 0; --i)
        v = (v << 8) | static_cast<unsigned char>(s[at + i]);
    return v;
}

inline unsigned GetBE32(const String& s, std::size_t at)
{
    unsigned v = 0;
    for (int i = 0; i < 4; ++i)
        v = (v << 8) | static_cast<unsigned char>(s[at + i]);
    return v;
}

inline int RecordLengthOf(const std::vector<DbfFieldSpec>& fields)
{
    int length = 1;
    for (const auto& f : fields)
        length += f.length;
    return length;
}

// A DBF image: header, descriptors, the records (each a whole image with
// its deletion flag) and the end mark. flags go to header byte 28.
inline String MakeDbf(unsigned char version, const std::vector<DbfFieldSpec>& fields,
                      const std::vector<String>& records = {}, unsigned char flags = 0,
                      const String& password = String())
{
    const int recordLength = RecordLengthOf(fields);
    const int area = version == 0x30 ? 264 : 1;
    const int headerLength = 32 + 32 * static_cast<int>(fields.size()) + area;
    String header(32, '\0');
    header[0] = static_cast<char>(version);
    header[1] = 99;
    header[2] = 12;
    header[3] = 31;
    PutLE32(header, 4, static_cast<unsigned>(records.size()));
    header[8] = static_cast<char>(headerLength & 0xFF);
    header[9] = static_cast<char>(headerLength >> 8);
    header[10] = static_cast<char>(recordLength & 0xFF);
    header[11] = static_cast<char>(recordLength >> 8);
    header[12] = 'a'; // carried bytes
    header[13] = 'b';
    header[14] = 'c';
    header[15] = password.empty() ? 0 : 1;
    header[28] = static_cast<char>(flags);
    String descriptors;
    unsigned displacement = 1;
    for (const auto& f : fields) {
        String d(32, '\0');
        std::memcpy(d.data(), f.name, std::strlen(f.name));
        d[11] = f.type;
        if (version == 0x30) // these writers keep the field's place in the record here
            PutLE32(d, 12, displacement);
        displacement += static_cast<unsigned>(f.length);
        d[16] = static_cast<char>(f.length & 0xFF);
        d[17] = static_cast<char>(f.type == 'C' ? f.length >> 8 : f.decimals);
        descriptors += d;
    }
    if (!password.empty())
        Encipher(password, descriptors.data(), descriptors.data(), static_cast<int>(descriptors.size()), cdEncipher);
    String file = header + descriptors + String(1, '\x0D') + String(static_cast<std::size_t>(area - 1), '\0');
    for (String r : records) {
        r.resize(static_cast<std::size_t>(recordLength), ' ');
        if (!password.empty())
            Encipher(password, r.data(), r.data(), recordLength, cdEncipher);
        file += r;
    }
    return file + "\x1A";
}

// An empty memo file of the version's format.
inline String MakeMemo(unsigned char version, int blockSize = 512)
{
    String memo(512, '\0');
    if (version == 0x30 || version == 0xF5) {
        PutBE32(memo, 0, static_cast<unsigned>((512 + blockSize - 1) / blockSize));
        memo[6] = static_cast<char>(blockSize >> 8);
        memo[7] = static_cast<char>(blockSize & 0xFF);
    } else {
        // The first free block lies right behind the 512-byte header, as
        // the engine leaves it when it empties a memo file.
        PutLE32(memo, 0, static_cast<unsigned>((512 + blockSize - 1) / blockSize));
        if (version == 0x8B) {
            PutLE32(memo, 20, static_cast<unsigned>(blockSize));
            memo.resize(static_cast<std::size_t>(std::max(blockSize, 512)), '\0');
        }
    }
    return memo;
}

class DbfFolder : public FileTestFolder {
protected:
    String ReadFile(const String& name) const
    {
        TFileStream f(Path(name), fmOpenRead | fmShareDenyNone);
        String s(static_cast<std::size_t>(f.Size()), '\0');
        if (!s.empty())
            f.ReadBuffer(s.data(), static_cast<Int64>(s.size()));
        return s;
    }
};

// Runs a statement and answers the engine's message, or "" when none was raised.
template <class E, class F>
String MessageOf(F&& f)
{
    try {
        f();
    } catch (const E& e) {
        return e.Message;
    }
    return String();
}
