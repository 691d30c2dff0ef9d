#include "registry/tRegistryKey.h"
#include "support/statusOf.h"
#include "support/tModuleTest.h"

#include <gmock/gmock.h>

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

TEST_F(RegistryKey, ReadsNumbersLeastSignificantByteFirst)
{
   tRegistryKey key{nullptr};
   key.setValue("number", u32{1}, nullptr);
   key.setValue("three", "\1\2\3", 3, nullptr);
   key.setValue("five", "\1\2\3\4\5", 5, nullptr);
   key.setValue("text", "abc", nullptr);

   EXPECT_THAT(numberIn(key, "NUMBER"), Pair(0, 0x01000000));
   EXPECT_THAT(numberIn(key, "three"), Pair(0, 0x030201));
   for (auto name : {"five", "text", "missing"}) EXPECT_THAT(numberIn(key, name), Pair(-50003, 0)) << name;
}

TEST_F(RegistryKey, HandsOutTextsAndBytes)
{
   tRegistryKey key{nullptr};
   key.setValue("value", u32{1}, nullptr);
   tSSString text{"old"};
   EXPECT_EQ(STATUS_OF(key.getValueAsString("value", &text, status)), -50003);
   EXPECT_EQ(text.view(), "");
   EXPECT_EQ(STATUS_OF(key.getValueAsString("missing", &text, status)), -50004);

   key.setValue("Value", "abc", nullptr);
   EXPECT_EQ(STATUS_OF(key.getValueAsString("value", &text, status)), 0);
   EXPECT_EQ(text.view(), "abc");

   char buffer[] = "....";
   u32 size = 0;
   EXPECT_EQ(STATUS_OF(key.getValueAsBinary("value", buffer, 3, &size, status)), -50005);
   EXPECT_EQ(size, 4u);
   EXPECT_STREQ(buffer, "....");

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
   EXPECT_THAT(numberIn(collection, "c"), Pair(0, 3));
   EXPECT_THAT(numberIn(collection, "d"), Pair(-50003, 0));
   EXPECT_EQ(collection.getValueSize("c", nullptr), 10u);
   EXPECT_EQ(STATUS_OF(collection.getValueSize("d", status)), -50004);
}

} // namespace
