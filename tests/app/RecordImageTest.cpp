// The NUL search and the trim of trailing blanks of record image fields
// against plain searches, for every place of the NUL or the last text byte
// and every length, among bytes of both halves of the code page (a
// word-wise search can mistake high bytes for a NUL or a blank); a field
// copied between tables against the text put.
#include <gtest/gtest.h>

#include <algorithm>
#include <cstring>
#include <string>

#include "app/RecordImage.h"
#include "app/tables/WorkingTables.h"
#include "dbase/jq6_dbsy.h"
#include "tests/classlib/core/FileTestFolder.h"

TEST(RecordImageTest, LengthBeforeNulIsThePlainSearchs)
{
    for (const char filler : {'a', ' ', '\x80', '\xFF', '\x01'}) {
        for (std::size_t nul = 0; nul <= 25; ++nul) {
            std::string text(25, filler);
            if (nul < text.size())
                text[nul] = '\0';
            for (std::size_t length = 0; length <= text.size(); ++length) {
                const std::size_t expected =
                    static_cast<std::size_t>(std::find(text.data(), text.data() + length, '\0') - text.data());
                ASSERT_EQ(LengthBeforeNul(text.data(), length), expected)
                    << "filler " << int(static_cast<unsigned char>(filler)) << ", NUL at " << nul << ", length "
                    << length;
            }
        }
    }
}

TEST(RecordImageTest, LengthWithoutTrailingBlanksIsThePlainTrims)
{
    for (const char filler : {'a', '\0', '\x80', '\xA0', '\xFF', '\x1F', '\x21'}) {
        for (std::size_t text = 0; text <= 25; ++text) {
            // text bytes of filler, then blanks
            std::string field(25, ' ');
            std::fill(field.begin(), field.begin() + static_cast<std::ptrdiff_t>(text), filler);
            for (std::size_t length = 0; length <= field.size(); ++length) {
                std::size_t expected = length;
                while (expected > 0 && field[expected - 1] == ' ')
                    --expected;
                ASSERT_EQ(LengthWithoutTrailingBlanks(field.data(), length), expected)
                    << "filler " << int(static_cast<unsigned char>(filler)) << ", " << text << " text bytes, length "
                    << length;
            }
        }
    }
}

class RecordImageCopyTest : public FileTestFolder {};

// A field copied from a statement into the sums table's row is what putting
// the statement's text there makes: between fields of one width (a NUL cuts
// the text) and into a field of another width (cut, or padded).
TEST_F(RecordImageCopyTest, CopyFromIsPutOfTheText)
{
    MakeWorkingTables(Path(""));
    JQO_dBHandler statements(Path("ishd.dbf"), true, false);
    JQO_dBHandler sums(Path("temp1.dbf"), true, false);
    struct Case {
        const char* from;
        const char* to;
        std::string image; // the source field's bytes, blank padded to its width
    };
    const Case cases[] = {
        {"fm", "fm", "Иванов"},
        {"fm", "fm", ""},
        {"fm", "fm", std::string(40, 'Ж')},
        {"fm", "fm", std::string("Ив\0анов", 7)},
        {"fm", "fm", "  с блоками впереди"},
        {"fm", "snils", "Длиннее четырнадцати знаков"},
        {"typ", "fm", "ИСХОДНАЯ"},
    };
    for (const Case& c : cases) {
        const TImageField from(&statements, c.from), to(&sums, c.to);
        statements.BlankRecord();
        std::string image = c.image;
        image.resize(static_cast<std::size_t>(statements.FieldWidth(from.Number())), ' ');
        std::memcpy(statements.CurrentBuffer + statements.FieldOffset(from.Number()), image.data(), image.size());

        sums.BlankRecord();
        to.Put(from.Text());
        const std::string put(reinterpret_cast<const char*>(sums.CurrentBuffer),
                              static_cast<std::size_t>(sums.RecordLength));
        sums.BlankRecord();
        sums.FieldChanged.assign(sums.FieldChanged.size(), 0);
        sums.RecordModified = false;
        to.CopyFrom(from);
        const std::string copied(reinterpret_cast<const char*>(sums.CurrentBuffer),
                                 static_cast<std::size_t>(sums.RecordLength));
        EXPECT_EQ(copied, put) << c.from << " \"" << c.image << "\" into " << c.to;
        EXPECT_TRUE(sums.FieldChanged[static_cast<std::size_t>(to.Number())] && sums.RecordModified)
            << c.from << " \"" << c.image << "\" into " << c.to << " is not marked changed";
    }
}
