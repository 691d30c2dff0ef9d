/*
 * Checks the containers that file values under a key, and the objects that the bus manager files
 * under a key and an id. A soup finds a value by key and subkey, while a priority queue keeps
 * entries that its user holds by pointer and can unlink and insert again. A registered object
 * starts with one reference; _find() adds one and destroy() gives one back, and the object ends
 * with the last of them or when the module stops.
 */
#include "bus/manager/tPriorityQueue.h"
#include "support/tModuleTest.h"

#include <qvzor/core/tBusManager.h>
#include <qvzor/core/tSoup.h>

namespace {

constexpr uptr kAny = tSoup::kAnySubkey;

using Soup = tModuleTest;

TEST_F(Soup, RefusesReservedKeysNullValuesAndDuplicates)
{
   tSoup soup;
   int first, second;
   EXPECT_EQ(soup.remove(1, kAny), nullptr);
   EXPECT_EQ(soup.add(0, 7, &first), kStatusInvalidValue);
   EXPECT_EQ(soup.add(1, kAny, &first), kStatusInvalidValue);
   EXPECT_EQ(soup.add(1, 7, nullptr), kStatusInvalidObject);
   EXPECT_EQ(soup.add(1, 7, &first), 0);
   EXPECT_EQ(soup.add(1, 7, &second), kStatusInvalidParameter);
   EXPECT_EQ(soup.locate(1, 7), &first);
   EXPECT_EQ(soup.locate(1, 8), nullptr);
   EXPECT_EQ(soup.locate(0, 7), nullptr);
}

TEST_F(Soup, IsSearchedFromTheLargestKeyDownAndOldestFirst)
{
   tSoup soup;
   char values[] = "abcde";
   // The subkeys run from 9 down to 5, so value c lies under key 5 and subkey 7. Without it, the
   // unsigned key 0x80000000 gives b, the two left under 5 give a and then e, and key 1 gives d.
   for (u32 index = 0; u32 key : {5u, 0x80000000u, 5u, 1u, 5u}) {
      ASSERT_EQ(soup.add(key, 9 - index, &values[index]), 0);
      ++index;
   }
   EXPECT_EQ(soup.locate(5, kAny), &values[0]);
   EXPECT_EQ(soup.remove(5, 7), &values[2]);

   std::string order;
   while (void* value = soup.remove(tSoup::kAnyKey, kAny)) order += *static_cast<char*>(value);
   EXPECT_EQ(order, "baed");
}

TEST_F(Soup, QueueReusesOnlyItsOwnUnlinkedEntriesAndKeepsItsCursorRight)
{
   using tQueue = tPriorityQueue<tSoup::tSoupData>;
   tQueue queue, other;
   tQueue::tEntry* entries[3] = {};
   for (u32 key = 0; auto& entry : entries) ASSERT_EQ(queue.insert(entry, {key++, 0, nullptr}, 4), 0);

   EXPECT_EQ(queue.insert(entries[0], {}, 1), kStatusAlreadyExists);
   EXPECT_EQ(other.insert(entries[0], {}, 1), kStatusInvalidObject);
   EXPECT_EQ(other.remove(entries[0], true), kStatusInvalidObject);
   EXPECT_EQ(other.getNextEntry(entries[0]), nullptr);

   tQueue::tEntry* cursor = nullptr;
   // With a null cursor, the first call returns null and merely starts the walk.
   EXPECT_EQ(queue.getNextEntry(cursor), nullptr);
   EXPECT_EQ(queue.getNextEntry(cursor), entries[0]);
   EXPECT_EQ(queue.remove(entries[1], false), 0);
   EXPECT_EQ(queue.getNextEntry(cursor), entries[2]);
   EXPECT_EQ(queue.getNextEntry(cursor), nullptr);

   // The entry was kept when it was unlinked, so it can go in again; the higher priority 5 puts it
   // ahead of the two at 4.
   EXPECT_EQ(queue.insert(entries[1], {}, 5), 0);
   EXPECT_EQ(queue.getNextEntry(), entries[1]);
}

struct tCounted : tBusRegisteredBaseClass {
   explicit tCounted(int& counter) : alive{++counter} {}
   ~tCounted() override { --alive; }
   int& alive;
};

using RegisteredObject = tModuleTest;
constexpr u32 kKey = fourCC("test");

TEST_F(RegisteredObject, IsFoundByKeyAndIdUntilItsLastReferenceGoes)
{
   int alive = 0;
   auto* const object = new (kKey, 7) tCounted{alive};
   // A refused allocation yields null without running the constructor, so alive does not count it.
   EXPECT_EQ(new (kKey, 7) tCounted{alive}, nullptr);
   EXPECT_EQ(new (0, 8) tCounted{alive}, nullptr);
   EXPECT_EQ(tCounted::_find(kKey, 7), object);
   EXPECT_EQ(tCounted::_find(kKey, tCounted::kUnfiled), nullptr);

   // Ending an object that has no id must not take out its neighbour under the same key.
   tCounted::destroy(new (kKey, tCounted::kUnfiled) tCounted{alive});
   tCounted::destroy(object);
   EXPECT_EQ(alive, 1);
   // This lookup takes no reference. The count went from 1 to 2 with _find() and back to 1 with
   // destroy(), so the next destroy() is the last.
   EXPECT_EQ(sBusManager->_findRegisteredObject(kKey, 7), object);

   tCounted::destroy(object);
   EXPECT_EQ(alive, 0);
   EXPECT_EQ(tCounted::_find(kKey, 7), nullptr);
   EXPECT_EQ(sBusManager->_removeRegisteredObject(kKey, 7), kStatusNotAvailable);
}

// With no constructor of its own, `()` zero-fills the whole object before the base is built.
struct tPlain : tBusRegisteredBaseClass {
   u32 word;
};

TEST_F(RegisteredObject, KeepsItsKeyIdAndCountThroughValueInitialisation)
{
   auto* const object = new (kKey, 9) tPlain();
   ASSERT_NE(object, nullptr);
   EXPECT_EQ(object->word, 0u);
   EXPECT_EQ(tPlain::_find(kKey, 9), object);

   tPlain::destroy(object);
   EXPECT_EQ(sBusManager->_findRegisteredObject(kKey, 9), object);
   tPlain::destroy(object);
   EXPECT_EQ(sBusManager->_findRegisteredObject(kKey, 9), nullptr);

   // The stop ends it at once.
   ASSERT_NE(new (kKey, 9) tPlain(), nullptr);
   tPlain::_find(kKey, 9);
}

TEST_F(RegisteredObject, IsDestroyedByTheStopWhateverItsCount)
{
   int alive = 0;
   ASSERT_NE(new (kKey, 7) tCounted{alive}, nullptr);
   tCounted::_find(kKey, 7);
   reload();
   EXPECT_EQ(alive, 0);
}

} // namespace
