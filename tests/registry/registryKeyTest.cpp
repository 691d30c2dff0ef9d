/*
 * Checks how registry keys store, order and convert their values, and how a collection searches
 * its children. Random and failing settings go both to a real key and to a simple model,
 * tExpectedKey, and the two are compared at the end by walking the key and by looking names up.
 * The remaining tests pin down exact statuses, byte orders and sizes for a few hand-made values.
 */
#include "registry/tRegistryKey.h"
#include "support/statusOf.h"
#include "support/tModuleTest.h"

#include <gmock/gmock.h>

#include <random>

using namespace testing;

namespace {

using RegistryKey = tModuleTest;

/// The status and the number.
std::pair<i32, u32> numberIn(iRegistryKey const& key, char const* name)
{
   u32 value = 0;
   i32 const code = STATUS_OF(value = key.getValueAsU32(name, status));
   return {code, value};
}

using tTextValues = std::vector<std::pair<std::string, std::string>>;

std::string inLowerCase(std::string name)
{
   for (char& character : name) character = char(std::tolower(character));
   return name;
}

std::string inOtherCase(std::string name)
{
   for (char& character : name) character = std::islower(character) ? std::toupper(character) : std::tolower(character);
   return name;
}

/// What a key must hold of text values: each in the letter case and order of its last setting.
struct tExpectedKey {
   // Dropping before appending moves a name that is set again to the end in its new case: after
   // "Ab", "cd", "AB" the model holds "cd", "AB".
   void set(std::string const& name, std::string const& text)
   {
      drop(name);
      values.emplace_back(name, text);
      lowerCaseNames.push_back(inLowerCase(name));
   }

   // Finds the name regardless of case and erases the same index from both vectors; an absent name
   // changes nothing.
   void drop(std::string const& name)
   {
      auto const found = std::ranges::find(lowerCaseNames, inLowerCase(name));
      if (found == lowerCaseNames.end()) return;

      // The index is computed from lowerCaseNames, so that vector must still be whole here;
      // erasing from it first would invalidate the iterator.
      values.erase(values.begin() + (found - lowerCaseNames.begin()));
      lowerCaseNames.erase(found);
   }

   /// As the key walks its values and answers for them under their names in the other case.
   void expectIn(tRegistryKey const& key) const
   {
      tTextValues walked;
      key.forEachValue(
         [&](auto const& value) { walked.emplace_back(value.name, reinterpret_cast<char const*>(value.data)); });
      EXPECT_EQ(walked, values);

      // Looking up with the case of each letter flipped shows that lookup ignores case, while the
      // walk above shows that the stored case is kept.
      for (auto const& [name, text] : values) {
         tSSString read;
         EXPECT_EQ(STATUS_OF(key.getValueAsString(inOtherCase(name).c_str(), &read, status)), 0) << name;
         EXPECT_EQ(read.view(), text);
      }
   }

   tTextValues values;
   // Entry i is the lower-case name of values[i], so both vectors must change together.
   std::vector<std::string> lowerCaseNames;
};

TEST_F(RegistryKey, AValueSetAgainMovesToTheEndInItsNewCase)
{
   constexpr int kNames = 300, kSettings = 2000;
   // A fixed seed repeats the same settings in each run. With 2000 settings over 300 names, many
   // names are set several times.
   std::minstd_rand random{15};
   tRegistryKey key{nullptr};
   tExpectedKey expected;
   for (int setting = 0; setting < kSettings; ++setting) {
      std::string name = "Value" + std::to_string(random() % kNames);
      for (char& character : name)
         if (random() % 2) character = char(std::toupper(character));

      std::string const text = std::to_string(setting);
      key.setValue(name.c_str(), text.c_str(), nullptr);
      expected.set(name, text);
   }
   expected.expectIn(key);
   // The names drawn end at Value299, so this one was never set.
   EXPECT_EQ(STATUS_OF(key.getValueSize("Value300", status)), kStatusInvalidObject);
}

TEST_F(RegistryKey, LosesOnlyTheValueBeingSetWhenMemoryRunsOut)
{
   underAllocationFailures([](tAllocationFault& fault) {
      tRegistryKey key{nullptr};
      tExpectedKey expected;
      fault.during([&] {
         for (int setting = 0; setting < 30; ++setting) {
            // The numbers repeat after 11 settings, and 11 is odd, so a name returns in the other
            // case: setting 0 gives "name0" and setting 11 gives "NAME0".
            std::string const name = (setting % 2 ? "NAME" : "name") + std::to_string(setting * 7 % 11);
            std::string const text = std::to_string(setting);
            i32 status = 0;
            key.setValue(name.c_str(), text.c_str(), &status);
            // A failed setting also costs the value that the name had before, hence the drop; the
            // other values must survive.
            if (status == 0)
               expected.set(name, text);
            else
               expected.drop(name);
            EXPECT_TRUE(status == 0 || status == kStatusMemoryFull) << status;
         }
      });
      expected.expectIn(key);
   });
}

TEST_F(RegistryKey, ReadsNumbersLeastSignificantByteFirst)
{
   tRegistryKey key{nullptr};
   key.setValue("number", u32{1}, nullptr);
   key.setValue("three", "\1\2\3", 3, nullptr);
   key.setValue("five", "\1\2\3\4\5", 5, nullptr);
   key.setValue("text", "abc", nullptr);

   // The bytes 0, 0, 0, 1 read least significant first give 0x01000000.
   EXPECT_THAT(numberIn(key, "NUMBER"), Pair(0, 0x01000000));
   EXPECT_THAT(numberIn(key, "three"), Pair(0, 0x030201));
   // The text "abc" takes four bytes with its terminator, as many as a u32, yet it is refused as a
   // number.
   for (auto name : {"five", "text", "missing"}) EXPECT_THAT(numberIn(key, name), Pair(kStatusInvalidValue, 0)) << name;
}

TEST_F(RegistryKey, HandsOutTextsAndBytes)
{
   tRegistryKey key{nullptr};
   key.setValue("value", u32{1}, nullptr);
   tSSString text{"old"};
   // A number is not handed out as text, and the failed call empties the caller's old string.
   EXPECT_EQ(STATUS_OF(key.getValueAsString("value", &text, status)), kStatusInvalidValue);
   EXPECT_EQ(text.view(), "");
   EXPECT_EQ(STATUS_OF(key.getValueAsString("missing", &text, status)), kStatusInvalidObject);

   key.setValue("Value", "abc", nullptr);
   EXPECT_EQ(STATUS_OF(key.getValueAsString("value", &text, status)), 0);
   EXPECT_EQ(text.view(), "abc");

   char buffer[] = "....";
   u32 size = 0;
   // Three bytes cannot take "abc" with its terminator. The call still reports the needed size, 4,
   // and leaves the buffer untouched.
   EXPECT_EQ(STATUS_OF(key.getValueAsBinary("value", buffer, 3, &size, status)), kStatusBadSize);
   EXPECT_EQ(size, 4u);
   EXPECT_STREQ(buffer, "....");

   // The copy belongs to the caller, who returns it through the key's freeValueData.
   void* const copy = key.getAndAllocate("value", &size, nullptr);
   EXPECT_STREQ(static_cast<char*>(copy), "abc");
   key.freeValueData(copy);
}

TEST_F(RegistryKey, ACollectionAsksItselfAndThenItsChildrenInOrder)
{
   tRegistryKeyCollection collection{nullptr};
   tRegistryKey first{nullptr}, second{nullptr};
   collection.addKey(&first, nullptr);
   collection.addKey(&second, nullptr);

   collection.setValue("a", "\1", 1, nullptr);
   for (auto name : {"a", "b"}) first.setValue(name, "\2", 1, nullptr);
   first.setValue("c", "no number", nullptr);
   for (auto name : {"a", "b", "c"}) second.setValue(name, "\3", 1, nullptr);

   EXPECT_THAT(numberIn(collection, "a"), Pair(0, 1));
   EXPECT_THAT(numberIn(collection, "b"), Pair(0, 2));
   // The first child holds "c" as text, so the search for a number goes on to the second. The size
   // below comes from the first child: nine characters and a terminator.
   EXPECT_THAT(numberIn(collection, "c"), Pair(0, 3));
   EXPECT_THAT(numberIn(collection, "d"), Pair(kStatusInvalidValue, 0));
   EXPECT_EQ(collection.getValueSize("c", nullptr), 10u);
   EXPECT_EQ(STATUS_OF(collection.getValueSize("d", status)), kStatusInvalidObject);
}

} // namespace
