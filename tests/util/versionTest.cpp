#include <qvzor/version.h>

#include <gmock/gmock.h>

using namespace testing;

namespace {

TEST(Version, HasTwoTextForms)
{
   struct {
      u32 word;
      char const *plain, *interface;
   } const cases[] = {{0x01230E2D, "1.2.3d45", "1.2.3d7.45"},
                      {0x0210C003, "2.1.0f3", "2.1.0f3"},
                      {0x0000A710, "0.0.0b10000", "0.0.0b10000"},
                      {0xFFFF7FFF, "255.15.15a511", "255.15.15a31.511"}};
   for (auto const& [word, plain, interface] : cases) {
      char text[tSSVersion::kTextSize];
      tSSVersion_toString(word, text);
      EXPECT_STREQ(text, plain);
      tSSVersion_toStringInterface(word, text);
      EXPECT_STREQ(text, interface);
   }
}

TEST(Version, ChecksAClientAgainstTheModule)
{
   u32 const current = zorGetCurrentVersionForC();
   u32 const oldest = zorGetOldestCompatibleVersionForC();
   EXPECT_EQ(zorCompareVersion(zorGetCurrentVersion(), zorGetOldestCompatibleVersion()), 0);
   EXPECT_EQ(zorCompareVersionForC(oldest, 0), 0);
   EXPECT_EQ(zorCompareVersionForC(0xFF000000, current), 0);
   EXPECT_EQ(zorCompareVersionForC(oldest - 1, 0), kStatusVersionTooOld);
   EXPECT_EQ(zorCompareVersionForC(current + 1, current + 1), kStatusVersionTooNew);
   EXPECT_EQ(zorCompareVersionForC(0, 1), kStatusInvalidParameter);
   EXPECT_EQ(tSSVersion_check(5, 1, 2, 3), kStatusInvalidParameter);
}

TEST(Version, TheRecordStatesTheCurrentVersion)
{
   char text[tSSVersion::kTextSize];
   zorGetCurrentVersion().toString(text);
   std::string const version = text;

   std::vector<std::string> record;
   for (auto entry = nQVVersion_QVZOR_getVersionStringArray(); *entry; ++entry) record.push_back(*entry);
   EXPECT_THAT(record, ElementsAre(StartsWith("nQVVersion_CompanyName="), StartsWith("nQVVersion_"),
                                   "nQVVersion_ProductName=QVZOR", "nQVVersion_OriginalFilename=qvzors.out",
                                   StartsWith("nQVVersion_FileDescription="), "nQVVersion_ProductVersion=" + version,
                                   "nQVVersion_FileVersion=" + version, "nQVVersion_InternalName=QVZOR " + version,
                                   MatchesRegex("nQVVersion_Comments=..../../.. ..:..:.., qvzors/vxworks(/[^/]+){3}")));
}

} // namespace
