/*
 * Checks the UTF-8 helpers on fixed byte strings: which fault the validator reports first, whether
 * encoded characters decode back, and what the lossy decoder puts in place of broken bytes. Both
 * decoders advance the position they are given, and the loops over a text end only through that.
 */
#include <gtest/gtest.h>

#include "support/utf8.h"

using namespace vorl;

TEST(Utf8, ValidateReportsTheFirstFault)
{
    struct Case {
        std::string_view text;
        std::string expected; // empty: valid
    } const cases[] = {
        { "", "" },
        { "a\xc3\xa9\xe2\x82\xac\xf0\x9f\x98\x80", "" },
        { "ab\x80", "invalid utf-8 sequence of 1 bytes from index 2" },
        { "\xc0\xaf", "invalid utf-8 sequence of 1 bytes from index 0" },             // overlong
        { "\xed\xa0\x80", "invalid utf-8 sequence of 1 bytes from index 0" },         // surrogate
        { "\xf4\x90\x80\x80", "invalid utf-8 sequence of 1 bytes from index 0" },     // above U+10FFFF
        { "x\xe2\x82" "a", "invalid utf-8 sequence of 2 bytes from index 1" },
        { "x\xe2\x82", "incomplete utf-8 byte sequence from index 1" },
    };
    for (auto const& c : cases) {
        auto const error = support::utf8::validate(c.text);
        EXPECT_EQ(error ? error->message() : "", c.expected) << c.text;
    }
}

TEST(Utf8, DecodeAndAppendRoundTrip)
{
    std::string text;
    for (char32_t c : { U'a', U'\u00e9', U'\u20ac', U'\U0001F600' })
        support::utf8::append(text, c);
    std::size_t position = 0;
    std::u32string decoded;
    while (position < text.size())
        decoded += support::utf8::decode(text, position);
    EXPECT_EQ(decoded, U"a\u00e9\u20ac\U0001F600");
    std::string replaced;
    // A surrogate is not a scalar value, so append writes U+FFFD, the bytes ef bf bd, instead.
    support::utf8::append(replaced, 0xd800);
    EXPECT_EQ(replaced, "\xef\xbf\xbd");
}

TEST(Utf8, DecodeLossyReplacesEachBadSequence)
{
    // The literal is split because \x82b would read as one longer hex escape. The two bytes e2 82
    // form one cut-off sequence and give one U+FFFD, not two.
    std::string_view const text = "a\x80\xe2\x82" "b\xc3\xa9\xf0\x9f";
    std::size_t position = 0;
    std::u32string decoded;
    while (position < text.size())
        decoded += support::utf8::decode_lossy(text, position);
    EXPECT_EQ(decoded, U"a\ufffd\ufffdb\u00e9\ufffd");
}
