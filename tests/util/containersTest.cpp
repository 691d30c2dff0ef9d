#include "support/tModuleTest.h"

#include <qvzor/handleTable.h>
#include <qvzor/string.h>
#include <qvzor/vector.h>

#include <gmock/gmock.h>

using namespace std::string_view_literals;
using testing::ElementsAre;

namespace {

using String = tModuleTest;
using Vector = tModuleTest;
using HandleTable = tModuleTest;

TEST_F(String, ReservesInStepsOf32)
{
   std::string const text(31, 'x');
   tSSString const fromText{text.c_str()};
   EXPECT_EQ(tSSString{}.capacity(), 32u);
   EXPECT_EQ(tSSString{text.c_str() + 1}.capacity(), 32u);
   EXPECT_EQ(fromText.capacity(), 64u);
   EXPECT_EQ(tSSString{fromText}.capacity(), 32u);
   EXPECT_EQ(tSSString{}.assign("ab", 100).capacity(), 128u);
   EXPECT_EQ(tSSString{}.assign(text.c_str(), 0xFFFFFFFF).capacity(), 64u);
}

TEST_F(String, AppendingReservesForTheWholeTextAndItsNUL)
{
   struct tCase {
      u32 length, appended, capacity;
   };
   for (auto [length, appended, capacity] : {tCase{0, 30, 32}, {0, 31, 64}, {20, 12, 64}, {31, 1, 64}, {32, 31, 96}}) {
      std::string const text(length, 'a'), more(appended, 'b');
      tSSString byText{text.c_str()}, byString{text.c_str()}, byCharacters{text.c_str()};
      byText.append(more.c_str());
      byString.append(tSSString{more.c_str()});
      byCharacters.append(appended, 'b');
      for (tSSString const* grown : {&byText, &byString, &byCharacters}) {
         EXPECT_EQ(grown->capacity(), capacity) << length << " + " << appended;
         EXPECT_EQ(grown->view(), text + more);
      }
   }
}

TEST_F(String, CutsRangesAndCarriesNULsOnlyByLength)
{
   tSSString const digits{"01234"};
   tSSString text{digits, 2, 100};
   text.append(1, '\0').append("ab\0cd", 5).append(digits, 4, 0xFFFFFFFF) += '!';
   EXPECT_EQ(text.view(), "234\0ab4!"sv);
   EXPECT_EQ(tSSString{text}.view(), text.view());
   EXPECT_EQ(tSSString{text.c_str()}.view(), "234");
}

TEST_F(String, ComparesUnsignedBytesThenLengths)
{
   for (auto [text, order] : {std::pair{"abd", 1}, {"ab", -1}, {"abc", 0}, {"abcd", 1}, {"\xE9", 1}, {"", -1}}) {
      EXPECT_EQ(tSSString{text}.compare("abc"), order) << text;
      EXPECT_EQ(tSSString{text}.compare(tSSString{"abc"}), order) << text;
   }
   EXPECT_EQ(tSSString{"xxabc"}.compare(2, 2, "abd", 2), 0);
   EXPECT_EQ(tSSString{"xxabc"}.compare(2, 99, tSSString{"-abd"}, 1, 99), -1);
}

TEST_F(String, TakesItsOwnTextWhileItGrows)
{
   std::string expected = "0123456789abcdefghij";
   tSSString text{expected.c_str()};
   text.append(text.c_str()).append(text).assign(text.c_str() + 1, 500);
   EXPECT_EQ(text.view(), (expected + expected + expected + expected).substr(1));
}

TEST_F(String, StaysFailedButIsCopiedSound)
{
   tSSString text{"kept"};
   text.append(0xFFFFFFF0, 'x').append("more") = "other";
   text = tSSString{"moved"};
   EXPECT_TRUE(text.failed());
   EXPECT_EQ(text, "kept");
   EXPECT_FALSE(tSSString{text}.failed());

   tSSString const taken = std::move(text);
   EXPECT_TRUE(taken.failed());
   EXPECT_EQ(text.length(), 0u);
   EXPECT_EQ(tSSString{text}, "");
}

TEST_F(Vector, DoublesAndKeepsSpareSlotsAtTheirDefault)
{
   EXPECT_EQ(tSSVector<char>(0).capacity(), 1u);

   tSSVector<char> letters(3);
   letters.insert(letters.end(), "abc", 3);
   tSSVector<char> wide = letters;
   wide._insertGap(0, 9);
   EXPECT_EQ(wide.capacity(), 12u);

   letters._insertGap(1, 2);
   EXPECT_EQ(letters.size(), 3u);
   EXPECT_EQ(std::string_view(letters.data(), letters.capacity()), "a\0\0bc\0"sv);

   tSSVector<char> word;
   word.insert(word.end(), "remove", 6);
   word.erase(word.begin(), word.begin() + 2);
   EXPECT_TRUE(word.remove('o'));
   EXPECT_EQ(word.pop_back(), 'e');
   EXPECT_EQ(std::string_view(word.data(), word.capacity()), "mv\0\0\0\0\0\0"sv);
}

TEST_F(Vector, PushingOntoAFullVectorDoublesItsSize)
{
   auto const capacitiesAfterEachPush = [](u32 capacity) {
      tSSVector<u32> numbers(capacity);
      std::vector<u32> capacities;
      for (u32 i = 0; i < 7; ++i) {
         numbers.push_back(i);
         capacities.push_back(numbers.capacity());
      }
      return capacities;
   };
   EXPECT_THAT(capacitiesAfterEachPush(0), ElementsAre(1, 2, 4, 4, 8, 8, 8));
   EXPECT_THAT(capacitiesAfterEachPush(3), ElementsAre(3, 3, 3, 6, 6, 6, 12));
}

TEST_F(Vector, TakesItsOwnElementsWhileItGrows)
{
   tSSVector<tSSString> names;
   names.push_back("a");
   names.push_back(names[0]);
   names[1] += "b";
   names.insert(names.begin() + 1, names.data(), 2);
   EXPECT_THAT(names, ElementsAre("a", "a", "ab", "ab"));
}

TEST_F(Vector, FailsOnSizesThatWouldWrapAndThenKeepsItsElements)
{
   EXPECT_TRUE((tSSVector<std::array<char, 24>>(0x0AAAAAAB).failed()));

   tSSVector<char> letters(8);
   letters.insert(letters.end(), "abc", 3);
   letters._insertGap(0, 0xFFFFFFFE);
   EXPECT_FALSE(letters.insert(letters.begin(), 'x'));
   EXPECT_FALSE(letters.push_back('x'));
   EXPECT_THAT(letters, ElementsAre('a', 'b', 'c'));

   tSSVector<char> copy = letters;
   EXPECT_TRUE(copy.failed());
   EXPECT_EQ(copy, letters);
   copy = tSSVector<char>{};
   EXPECT_FALSE(copy.failed());
}

TEST_F(Vector, NeverHoldsADamagedElementUnmarked)
{
   underAllocationFailures([](tAllocationFault& fault) {
      std::string const large(70'000, 'x');
      tSSVector<tSSString> texts, copy;
      fault.during([&] {
         for (int i = 0; i < 3; ++i) texts.push_back(large.c_str());
         copy = texts;
      });
      EXPECT_TRUE(copy.failed() ? fault.struck() : copy.size() == 3);
      for (tSSString const& text : copy) EXPECT_EQ(text.length(), large.size());

      // Resizing takes spare slots into use, whose strings were built when memory may have run out.
      tSSVector<tSSString> grown;
      fault.during([&] {
         grown.resize(1);
         grown.pop_back();
         grown.resize(2);
      });
      EXPECT_TRUE(grown.failed() ? fault.struck() : grown.size() == 2);
      for (tSSString const& text : grown) EXPECT_FALSE(text.failed());
   });
}

/// A table whose search can be moved, since running through the range would take minutes.
struct tSeekableTable : tHandleTable<int> {
   explicit tSeekableTable(u32 ringSize) : tHandleTable{-1, ringSize, nullptr} {}

   u32 allocateFrom(u32 handle)
   {
      _searchStart = handle;
      return allocate(0, nullptr);
   }
};

TEST_F(HandleTable, HandsOutRisingHandlesAndListsTheNewestFirst)
{
   tHandleTable<int> table{-1, 8, nullptr};
   EXPECT_EQ(table.firstHandle(), kNoHandle);
   for (int i = 0; i < 100; ++i) EXPECT_EQ(table.allocate(i, nullptr), 0xC0000000 + i);

   for (u32 handle : {0xC0000063, 0xC0000061, 0xC0000061, 0xC0000000}) table.free(handle);
   EXPECT_EQ(table.size(), 97u);
   EXPECT_EQ(table.firstHandle(), 0xC0000062);
   EXPECT_EQ(table.nextHandle(0xC0000062), 0xC0000060);
   EXPECT_EQ(table.nextHandle(0xC0000001), kNoHandle);
   EXPECT_EQ(table.lookup(0xC0000021), 0x21);
   for (u32 handle : {0u, 0xC0000061, 0xC00000A1, 0xCFFFFFFF}) EXPECT_EQ(table.lookup(handle), -1);
   EXPECT_EQ(table.allocate(0, nullptr), 0xC0000064);
}

TEST_F(HandleTable, RestsFreedHandlesOnceItHasWrapped)
{
   for (u32 ringSize : {0, 2}) {
      tSeekableTable table{ringSize};
      for (int i = 0; i < 4; ++i) table.allocate(i, nullptr);
      table.free(kFirstHandle + 1);

      EXPECT_EQ(table.allocateFrom(kLastHandle), kLastHandle);
      EXPECT_EQ(table.allocate(0, nullptr), kFirstHandle + (ringSize ? 4 : 1));

      table.free(kFirstHandle + 2);
      table.free(kFirstHandle + 3);
      EXPECT_EQ(table.allocateFrom(kLastHandle), kFirstHandle + (ringSize ? 1 : 2));
   }
}

TEST_F(HandleTable, RefusesARingAsLargeAsTheRange)
{
   i32 status = 0;
   tHandleTable<int> const table{-1, 0x0FFFFFFF, &status};
   EXPECT_EQ(status, kStatusBadCount);
}

TEST_F(HandleTable, IsUnchangedAndUsableAfterAFailure)
{
   underAllocationFailures([](tAllocationFault& fault) {
      tHandleTable<int> table{-1, 2, nullptr, kMemOwnHeap};
      i32 status = 0;
      u32 count = 0;
      fault.during([&] {
         while (count < 9 && table.allocate(1, &status) != kNoHandle) ++count;
      });
      EXPECT_EQ(status, fault.struck() ? kStatusMemoryFull : 0);
      EXPECT_EQ(table.size(), count);
      EXPECT_EQ(table.lookup(table.allocate(7, nullptr)), 7);
   });
}

} // namespace
