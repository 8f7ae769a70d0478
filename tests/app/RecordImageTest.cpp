// The NUL search of record image fields against a plain search, for every
// place of the NUL and every length, among bytes of both halves of the
// code page (a word-wise search can mistake high bytes for a NUL).
#include <gtest/gtest.h>

#include <algorithm>
#include <string>

#include "app/RecordImage.h"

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
