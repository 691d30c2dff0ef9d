#include <qvzor/text.h>

#include <gtest/gtest.h>

namespace {

using namespace std::string_literals;

/// What an operation leaves in a buffer that held "abc" and then marks.
std::string after(auto operation)
{
   char buffer[] = "abc\0########";
   operation(buffer);
   return {buffer, 8};
}

TEST(Text, CopiesStayInsideTheirBounds)
{
   EXPECT_EQ(after([](char* to) { zorStrCpy(to, "hello", 3); }), "he\0\0####"s);
   EXPECT_EQ(after([](char* to) { zorStrCpy(to, "hello", 1); }), "\0bc\0####"s);
   EXPECT_EQ(after([](char* to) { zorStrnCpy(to, "x", 7); }), "x\0c\0####"s);
   EXPECT_EQ(after([](char* to) { zorStrnCpy(to, "goodbye", 5); }), "goodb###"s);
   EXPECT_EQ(after([](char* to) { zorStrCat(to, "defghi", 7); }), "abcdef\0#"s);
}

TEST(Text, ComparesUnsignedBytesAndFoldsOnlyLetters)
{
   EXPECT_EQ(zorStrCmp("a\xF0", "a"), 0xF0);
   EXPECT_EQ(zorStriCmp("Driver", "dRIVER"), 0);
   EXPECT_EQ(zorStriCmp("a[", "A{"), '[' - '{');
   EXPECT_EQ(zorStrnCmp("abcd", "abce", 3), 0);
   EXPECT_EQ(zorStrnCmp("abcd", "abce", 4), -1);
   EXPECT_EQ(zorStrniCmp("ABx", "aby", 2), 0);
}

TEST(Text, ParsesLeadingDigitsAndWraps)
{
   struct {
      char const* text;
      u32 decimal, hexadecimal;
   } const cases[] = {{"123abc", 123, 0x123ABC}, {"-5", 0, 0}, {"4294967297", 1, 0x94967297},
                      {"0X1fZ", 0, 31},          {"0x", 0, 0}, {nullptr, 0, 0}};
   for (auto const& [text, decimal, hexadecimal] : cases) {
      EXPECT_EQ(zorASCIIToU32Base10(text), decimal);
      EXPECT_EQ(zorASCIIToU32Base16(text), hexadecimal);
   }
   EXPECT_EQ(_isDigitInBase('7', 8), 0);
}

TEST(Text, FormattingAlwaysTerminates)
{
   EXPECT_EQ(after([](char* to) { EXPECT_EQ(zorSNPrintf(to, 3, "%d", 12345), 5); }), "12\0\0####"s);
   EXPECT_EQ(after([](char* to) { EXPECT_EQ(zorSNPrintf(to, 0, "%d", 12345), 5); }), "abc\0####"s);

   char buffer[8] = "old";
   EXPECT_LT(zorSPrintf(buffer, "a%ls", L"\x20AC"), 0);
   EXPECT_STREQ(buffer, "");
}

} // namespace
