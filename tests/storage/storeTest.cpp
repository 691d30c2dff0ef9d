/*
 * Checks the file that keeps drivers' records for their devices across restarts. The tests reach
 * it in two ways: through a device's get and set, as a driver does, and through tStore, which
 * works on the file directly. Expected contents are built byte by byte with fileWith and compared
 * with the file on disk. Other tests damage the file, make file calls or allocations fail, or let
 * two tasks store at once, and then ask a fresh store or a reloaded module what survived. Injected
 * failures stay armed until stopFailing, whose result tells whether one struck.
 */
#include "hardware/tPciBus.h"
#include "os/tBackgroundTask.h"
#include "support/dmaBoards.h"
#include "support/tModuleTest.h"
#include "support/userData.h"

#include <gmock/gmock.h>

using namespace std::string_literals;
using namespace testing;

namespace {

constexpr char kFile[] = "persist.zor";
// The path names one board, the one boardIn returns by default, so images from fileWith hold
// nothing for the board in socket 4.
constexpr char kPrefix[] = "/QVZORK/zorData/devices/PCI:5678:0001:18-00-00/userData/";

using tEntries = tStore::tEntries;

// Writes each word as four bytes, most significant first, whatever the byte order of the host;
// bits above the lowest 32 are cut off.
std::string wordsOf(std::initializer_list<std::size_t> words)
{
   std::string bytes;
   for (std::size_t word : words)
      for (int shift : {24, 16, 8, 0}) bytes += char(word >> shift);
   return bytes;
}

/// The file that holds these entries of the first board, without gaps.
std::string fileWith(tEntries const& entries)
{
   // The sections are built side by side because a table row needs the sizes that the others have
   // reached so far.
   std::string data, table, names;
   for (auto const& [key, bytes] : entries) {
      char name[100];
      int const length = std::snprintf(name, sizeof name, "%s%08x/", kPrefix, unsigned(key));
      // A row holds the index of its name, the offset and length of its data, and 0. It must be
      // built before data grows, since data.size() is the offset: for "first" and "second" the
      // rows start 0, 0, 5 and 1, 5, 6.
      table += wordsOf({table.size() / 16, data.size(), bytes.size(), 0});
      // The length goes before the name as two bytes and leaves out the closing zero. The prefix
      // has 56 characters and the key with its slash 9, so length is 65 and a whole name record
      // takes 68 bytes.
      names += "\0"s + char(length) + name + '\0';
      data += bytes;
   }
   // Five header words take 20 bytes, and 44 zeros fill the header up to 64, where the data
   // begins.
   return wordsOf({64, data.size(), table.size(), names.size(), 1}) + std::string(44, '\0') + data + table + names;
}

iDevice* boardIn(int socket = 3) { return deviceAt({0, socket, 0}); }

// Asks the simulator for what is still held, so it notices a handle that the store has kept open.
bool fileIsOpen() { return Value(nSim::leftovers(), Contains(HasSubstr("open file"))); }

class Store : public tModuleTest {
protected:
   void buildMachine() override
   {
      // Both boards get the same subsystem device, so the socket has to keep their records apart.
      for (int socket : {3, 4}) nSim::pciBus().add({0, socket, 0}, {.subsystemDevice = 1});
   }

   std::string file() const { return machine.readFile(kFile); }

   tEntries const three{{1, "first"}, {2, "second"}, {3, "third"}};
};

TEST_F(Store, KeepsADriversDataInTheSameBytesOnEveryBuild)
{
   EXPECT_TRUE(exists(machine.pathOf(kFile)));
   EXPECT_EQ(STATUS_OF(boardIn()->set(1, tUserRecord{"abcde"}.get(), status);
                       boardIn()->set(2, tUserRecord{"xyz"}.get(), status)),
             0);
   // The sizes add up: 64 for the header, 5 + 3 of data, two table rows of 16, and two names of 68
   // make 240.
   EXPECT_THAT(file(), AllOf(SizeIs(240), StartsWith(wordsOf({64, 8, 32, 136, 1}))));
   EXPECT_EQ(file(), fileWith({{1, "abcde"}, {2, "xyz"}}));

   EXPECT_EQ(STATUS_OF(boardIn()->set(1, nullptr, status)), 0);
   // Removing a record does not shorten the file. The new image takes 64 + 3 + 16 + 68 = 151
   // bytes, and old bytes remain behind it up to 240.
   EXPECT_THAT(file(), AllOf(SizeIs(240), StartsWith(fileWith({{2, "xyz"}}))));

   reboot();
   EXPECT_EQ(textOf(boardIn()->get(2, nullptr)), "xyz");
   EXPECT_EQ(textOf(boardIn()->get(1, nullptr)), "none");
   EXPECT_EQ(textOf(boardIn(4)->get(2, nullptr)), "none");

   // After three bytes of data, the length word lies 8 bytes into the single table row. The bad
   // length makes the file count as empty, so the record is reported as unknown, not as a failed
   // read.
   machine.writeFile(kFile, file().replace(64 + 3 + 8, 4, wordsOf({0xFFFFFFFC})));
   reboot();
   EXPECT_EQ(STATUS_OF(EXPECT_EQ(boardIn()->get(2, status), nullptr)), kWarningUnknownAttribute);
}

TEST_F(Store, AValueNoLongerThanBeforeStaysInPlaceAndALongerOneMovesToTheEnd)
{
   machine.writeFile(kFile, fileWith(three));
   tStore store{boardIn()};

   EXPECT_EQ(store.set(2, "2nd"), 0);
   EXPECT_EQ(store.set(3, "THIRD"), 0);
   // "2nd" overwrites the start of "second" and leaves "ond" behind it. The table keeps offset 5
   // but now says length 3, and the third entry still starts at 11.
   EXPECT_EQ(file().substr(64, 16 + 48), "first2ndondTHIRD" + wordsOf({0, 0, 5, 0, 1, 5, 3, 0, 2, 11, 5, 0}));
   EXPECT_EQ(tStore{boardIn()}.entries(), (tEntries{{1, "first"}, {2, "2nd"}, {3, "THIRD"}}));

   // Eight bytes do not fit into the five of "first", so the entry moves to the end and the gap
   // after "2nd" disappears too.
   EXPECT_EQ(store.set(1, "the last"), 0);
   // An empty value is still an entry, unlike a removed one.
   EXPECT_EQ(store.set(0xABCDEF, ""), 0);
   // Removing a key that does not exist succeeds and changes nothing.
   EXPECT_EQ(store.remove(9), 0);
   tEntries const expected{{2, "2nd"}, {3, "THIRD"}, {1, "the last"}, {0xABCDEF, ""}};
   EXPECT_EQ(file(), fileWith(expected));
   EXPECT_EQ(store.entries(), expected);
}

TEST_F(Store, ChecksFlagsAndSignaturesAndStaysOpenOnlyInASeries)
{
   tStore store{boardIn()};
   u32 key;
   for (u32 flags : {1, 8, 19, 25}) EXPECT_EQ(store.set(1, "x", flags), kStatusInvalidOperation) << flags;
   for (u32 flags : {1, 11})
      EXPECT_EQ(STATUS_OF(store.accessor->get(store.device, 0, key, status, flags)), kStatusInvalidOperation);

   EXPECT_EQ(store.set(1, "x", 16), 0);
   EXPECT_FALSE(fileIsOpen());
   EXPECT_EQ(store.accessor->get(store.device, 0, key, nullptr, 16), nullptr);
   // From this read with flags 10 the file stays open, also across the remove below, until the
   // call with flags 12 closes it.
   EXPECT_EQ(textOf(store.accessor->get(store.device, 0, key, nullptr, 10)), "x");
   EXPECT_EQ(store.remove(1), 0);
   EXPECT_TRUE(fileIsOpen());

   iDevice* unsignedDevice = iDeviceTree::getDeviceTree()->newDeviceObject();
   // From here on the store works for a device without a signature. The call with flags 12 must
   // close the file although it fails, or the series would leave it open.
   store.device = tDevice::from(unsignedDevice);
   EXPECT_EQ(STATUS_OF(store.accessor->get(store.device, 0, key, status, 12)), kStatusNotPresent);
   EXPECT_FALSE(fileIsOpen());
   EXPECT_EQ(store.set(1, "x"), kStatusNotPresent);
   // The store refers to this device until its last call, so the deletion comes last.
   iDeviceTree::getDeviceTree()->deleteDeviceObject(unsignedDevice);
}

TEST_F(Store, ADamagedFileIsAnEmptyStoreAndIsLeftAlone)
{
   std::string const good = fileWith({{1, "abcd"}, {2, "efgh"}});
   // Eight bytes of data follow the 64 of the header, so the table starts at 72 and, after two
   // rows of 16, the names start at 104.
   constexpr std::size_t kTable = 72, kNames = 104;
   // Each patch breaks one rule that loading checks. Some values wrap 32-bit sums: data offset
   // 0xFFFFFFF8 plus length 8 gives 0. Others overlap, as offset 3 does with the first entry's
   // bytes 0 to 3, or run over, as offset 4 with length 5 does in 8 bytes of data. The last one
   // replaces the zero that ends the final name.
   std::pair<std::size_t, std::size_t> const patches[] = {{0, 60},
                                                          {0, 0xFFFFFFF8},
                                                          {4, 0xFFFFFFF0},
                                                          {8, 31},
                                                          {8, 0x7000'0000},
                                                          {12, 135},
                                                          {12, 68},
                                                          {16, 0},
                                                          {kTable, 1},
                                                          {kTable + 16, 2},
                                                          {kTable + 20, 3},
                                                          {kTable + 24, 5},
                                                          {kTable + 24, 0xFFFFFFFC},
                                                          {kNames, 0xFFFF0000},
                                                          {good.size() - 4, 0x30322F21}};

   std::vector<std::string> damaged;
   for (auto [offset, word] : patches) damaged.push_back(std::string{good}.replace(offset, 4, wordsOf({word})));
   // Every shorter prefix is tried, from the empty file to one that lacks just its last byte.
   for (std::size_t length = 0; length < good.size(); ++length) damaged.push_back(good.substr(0, length));

   for (std::string const& contents : damaged) {
      machine.writeFile(kFile, contents);
      ASSERT_THAT(tStore{boardIn()}.entries(), IsEmpty()) << &contents - damaged.data();
      // Loading must not repair or rewrite what it rejects; the first change may, as the set after
      // the loop shows.
      ASSERT_EQ(file(), contents);
   }

   EXPECT_EQ(tStore{boardIn()}.set(7, "new"), 0);
   EXPECT_EQ(tStore{boardIn()}.entries(), (tEntries{{7, "new"}}));
}

TEST_F(Store, AnUnreadableEntryComesBackZeroedAndDoesNotHideTheNext)
{
   std::string contents = fileWith(three);
   // The replacement is as long as the original, so all offsets still hold and just the key of the
   // first name becomes unreadable.
   machine.writeFile(kFile, contents.replace(contents.find("00000001/"), 2, "0x"));
   tStore store{boardIn()};
   // Armed after the store has loaded. The entry with the bad name fails before its data is read,
   // so the failure strikes the read of the second entry.
   nSim::failCall(nSim::kFileRead);
   // A failed entry keeps its length in zeros, with the status put before it as text: five zeros
   // for "first", six for "second".
   EXPECT_EQ(store.entries(), (tEntries{{0, std::to_string(kStatusInvalidValue) + "\0\0\0\0\0"s},
                                        {2, std::to_string(kStatusFileReadFailed) + "\0\0\0\0\0\0"s},
                                        {3, "third"}}));
}

TEST_F(Store, AFileCutShortAfterItWasReadFailsAsAnyReadDoes)
{
   // Only a load takes a file that ends too soon for an empty store.
   std::string const whole = fileWith(three);
   machine.writeFile(kFile, whole);
   tStore store{boardIn()};
   // The cut keeps the header and the data of "first". The store still has the table in memory, so
   // it finds the first entry and runs past the end for the others.
   std::string const cut = whole.substr(0, 64 + 5);
   machine.writeFile(kFile, cut);

   EXPECT_EQ(store.entries(), (tEntries{{1, "first"}, {2, "-50207\0\0\0\0\0\0"s}, {3, "-50207\0\0\0\0\0"s}}));
   EXPECT_EQ(store.set(2, "2nd"), -50207);
   EXPECT_EQ(store.remove(3), kStatusFileReadFailed);
   EXPECT_EQ(file(), cut);
}

TEST_F(Store, StartsAfreshWhenItsFileHasBeenDeleted)
{
   machine.writeFile(kFile, fileWith(three));
   tStore store{boardIn()};
   remove(machine.pathOf(kFile));
   // The store has loaded three entries, but they went with the file and must not come back with
   // the new one.
   EXPECT_EQ(store.set(2, "new"), 0);
   EXPECT_EQ(file(), fileWith({{2, "new"}}));
}

TEST_F(Store, AFileThatCouldNotBeReadIsReadAgainBeforeItIsUsed)
{
   for (auto call : {nSim::kFileOpen, nSim::kFileSeek, nSim::kFileRead}) {
      machine.writeFile(kFile, fileWith(three));
      nSim::failCall(call);
      tStore store{boardIn()};
      // Exactly one call failed while the store was loading, and from here calls work again.
      EXPECT_EQ(nSim::stopFailing(), 1u);

      // The set has to load the file before it writes. Taking the failed load for an empty store
      // would leave just the fourth entry.
      EXPECT_EQ(store.set(4, "4th"), 0) << call;
      EXPECT_EQ(file(), fileWith({{1, "first"}, {2, "second"}, {3, "third"}, {4, "4th"}}));
   }
}

TEST_F(Store, AFileThatStillCannotBeReadIsLeftAsItIs)
{
   for (auto [call, code] : {std::pair{nSim::kFileOpen, kStatusFileOpenFailed},
                             {nSim::kFileSeek, kStatusFileReadFailed},
                             {nSim::kFileRead, kStatusFileReadFailed}}) {
      SCOPED_TRACE(call);
      machine.writeFile(kFile, fileWith(three));
      // Failing from the first call on defeats the load in the constructor as well as the later
      // attempts to repeat it.
      nSim::failCall(call, 1, nSim::tRepeat::kFromThenOn);
      tStore store{boardIn()};
      u32 key = 0;
      EXPECT_EQ(store.set(4, "4th"), code);
      EXPECT_EQ(store.remove(1), code);
      EXPECT_EQ(STATUS_OF(EXPECT_EQ(store.accessor->get(store.device, 0, key, status, 12), nullptr)), code);
      nSim::stopFailing();
      EXPECT_FALSE(fileIsOpen());
      EXPECT_EQ(file(), fileWith(three));

      // The same store recovers by itself once calls succeed, with no need to make a new one.
      EXPECT_EQ(store.entries(), three);
      EXPECT_EQ(store.remove(1), 0);
      EXPECT_THAT(file(), StartsWith(fileWith({{2, "second"}, {3, "third"}})));
   }
}

TEST_F(Store, ADriversDataOutlivesAStartThatCouldNotReadTheFile)
{
   EXPECT_EQ(STATUS_OF(boardIn()->set(1, tUserRecord{"abcde"}.get(), status)), 0);
   detachAndAudit();
   nSim::failCall(nSim::kFileRead);
   ASSERT_TRUE(machine.attach());
   EXPECT_EQ(nSim::stopFailing(), 1u);
   // The first board's record has not been read at this point, and storing for the other board
   // must not write a file without it.
   EXPECT_EQ(STATUS_OF(boardIn(4)->set(2, tUserRecord{"xyz"}.get(), status)), 0);

   reload();
   EXPECT_EQ(textOf(boardIn()->get(1, nullptr)), "abcde");
   EXPECT_EQ(textOf(boardIn(4)->get(2, nullptr)), "xyz");
}

/// What a driver does with its board: it takes the stored record of the key, or else stores a default.
std::string recordOrDefault(iDevice* board, u32 key)
{
   i32 status = 0;
   std::string const stored = textOf(board->get(key, &status));
   // The failure check must come before the one for "none". Otherwise a failed read would look
   // like a missing record, and the default would replace what is stored. A missing record gives a
   // warning, which is not negative.
   if (status < 0) return std::to_string(status);
   if (stored != "none") return stored;
   board->set(key, tUserRecord{"default"}.get(), &status);
   return status < 0 ? std::to_string(status) : "default";
}

class StoreUnreadAtStart : public Store {
protected:
   /// Starts the module with the store's file holding three entries of the first board, which it cannot read.
   void startUnread(nSim::tCall call)
   {
      machine.writeFile(kFile, fileWith(three));
      detachAndAudit();
      // Armed after the detach, so it strikes the start and not the shutdown. It stays armed on
      // return, and the caller ends it with stopFailing.
      nSim::failCall(call, 1, nSim::tRepeat::kFromThenOn);
      ASSERT_TRUE(machine.attach());
   }
};

TEST_F(StoreUnreadAtStart, ADeviceIsRefusedItsRecordsWhileTheyCannotBeRead)
{
   for (auto [call, code] : {std::pair{nSim::kFileOpen, kStatusFileOpenFailed},
                             {nSim::kFileSeek, kStatusFileReadFailed},
                             {nSim::kFileRead, kStatusFileReadFailed}}) {
      SCOPED_TRACE(call);
      startUnread(call);

      // The record may well be there, so the driver must not be told that there is none.
      EXPECT_EQ(STATUS_OF(EXPECT_EQ(boardIn()->get(1, status), nullptr)), code);
      EXPECT_EQ(recordOrDefault(boardIn(), 1), std::to_string(code));
      tUserRecord const persistent{"x"};
      tDevUserData const volatileRecord{kUserDataVolatile, 0};
      // A persistent record, a volatile one and a removal are all refused, since each may have to
      // replace a stored record that is still unread.
      for (tDevUserData const* record : {persistent.get(), &volatileRecord, static_cast<tDevUserData const*>(nullptr)})
         EXPECT_EQ(STATUS_OF(boardIn()->set(2, record, status)), code);

      // What the device has apart from its records is not held up.
      char slot[] = "slot";
      EXPECT_EQ(STATUS_OF(boardIn()->set(kDevOSSlot, sizeof slot, slot, status)), 0);
      EXPECT_EQ(STATUS_OF(_memDelete(boardIn()->get(kDevOSSlot, status))), 0);
      iBus* bus = boardIn()->newBusObject(nullptr);
      ASSERT_NE(bus, nullptr);
      EXPECT_EQ(STATUS_OF(bus->get(kBusAttributeInterruptCount, status)), 0);
      boardIn()->deleteBusObject(bus, nullptr);

      nSim::stopFailing();
      EXPECT_EQ(file(), fileWith(three));
      // The first board finds its old record, while the board in socket 4 never had one and stores
      // its default.
      EXPECT_EQ(recordOrDefault(boardIn(), 1), "first");
      EXPECT_EQ(recordOrDefault(boardIn(4), 1), "default");
   }
}

TEST_F(StoreUnreadAtStart, ADeviceGetsItsRecordsAtItsFirstUseOfThemOnceTheyCanBeRead)
{
   struct tFirstUse {
      std::function<i32(iDevice*)> make;
      tEntries result;
   };
   tDevUserData const volatileRecord{kUserDataVolatile, 0};
   // Each use is the first that the device makes of its records after the failed start; result is
   // what the file must hold afterwards. A volatile record is not written, but it does remove a
   // persistent one under the same key, as key 3 shows.
   tFirstUse const uses[] = {
      {[](iDevice* board) { return STATUS_OF(_memDelete(board->get(3, status))); }, three},
      {[](iDevice* board) { return STATUS_OF(_memDelete(board->get(9, status))); }, three},
      {[](iDevice* board) { return STATUS_OF(board->set(4, tUserRecord{"4th"}.get(), status)); },
       {{1, "first"}, {2, "second"}, {3, "third"}, {4, "4th"}}},
      {[&](iDevice* board) { return STATUS_OF(board->set(4, &volatileRecord, status)); }, three},
      {[&](iDevice* board) { return STATUS_OF(board->set(3, &volatileRecord, status)); },
       {{1, "first"}, {2, "second"}}},
      {[](iDevice* board) { return STATUS_OF(board->set(2, nullptr, status)); }, {{1, "first"}, {3, "third"}}}};

   for (tFirstUse const& use : uses) {
      SCOPED_TRACE(&use - uses);
      startUnread(nSim::kFileRead);
      nSim::stopFailing();

      // Key 9 does not exist and gives a warning, so a status above zero is accepted too.
      EXPECT_GE(use.make(boardIn()), 0);
      EXPECT_EQ(tStore{boardIn()}.entries(), use.result);
      EXPECT_EQ(recordOrDefault(boardIn(), 1), "first");
      reload();
      EXPECT_EQ(recordOrDefault(boardIn(), 1), "first");
   }
}

TEST_F(StoreUnreadAtStart, NoReadThatFailsCostsADeviceARecord)
{
   for (auto call : {nSim::kFileOpen, nSim::kFileSeek, nSim::kFileRead}) {
      // Fails the first call of its kind, then the second and so on. When none is struck, the
      // start made fewer than nth calls and all of them have been covered; that last round still
      // runs the checks.
      for (std::uint64_t nth = 1; !HasFailure(); ++nth) {
         SCOPED_TRACE(Message() << call << ", call " << nth);
         machine.writeFile(kFile, fileWith(three));
         detachAndAudit();
         nSim::failCall(call, nth);
         ASSERT_TRUE(machine.attach());
         bool const struck = nSim::stopFailing() != 0;

         for (auto const& [key, text] : three) EXPECT_EQ(recordOrDefault(boardIn(), key), text);
         EXPECT_THAT(tStore{boardIn()}.entries(), UnorderedElementsAreArray(three));
         if (!struck) break;
      }
   }
}

TEST_F(StoreUnreadAtStart, TwoTasksThatMeetTheLateRecordsLoseNothing)
{
   underSeeds(10, [&] {
      startUnread(nSim::kFileRead);
      nSim::stopFailing();
      {
         auto const use = [](u32 known, u32 added) {
            // A task that took the unread record for a missing one would get "default" here and
            // would also have overwritten the stored text.
            EXPECT_NE(recordOrDefault(boardIn(), known), "default");
            EXPECT_EQ(STATUS_OF(boardIn()->set(added, tUserRecord{"new"}.get(), status)), 0);
         };
         // Both tasks live just in this block, so they are gone before the file is checked.
         nSim::tBackgroundTask const first{[&] { use(1, 4); }}, second{[&] { use(2, 5); }};
      }
      tEntries const expected{{1, "first"}, {2, "second"}, {3, "third"}, {4, "new"}, {5, "new"}};
      // Keys 4 and 5 may be added in either order, so the order is not compared.
      EXPECT_THAT(tStore{boardIn()}.entries(), UnorderedElementsAreArray(expected));
      reload();
      for (auto const& [key, text] : expected) EXPECT_EQ(recordOrDefault(boardIn(), key), text);
   });
}

struct tChange {
   std::function<i32(tStore&)> make;
   tEntries result;
};

// One change for each way of writing, all starting from the entries in three: adding, a shorter
// value in place, a longer one that moves to the end (six bytes against five), and removing.
tChange const kChanges[] = {
   {[](tStore& store) { return store.set(4, "4th"); }, {{1, "first"}, {2, "second"}, {3, "third"}, {4, "4th"}}},
   {[](tStore& store) { return store.set(2, "2nd"); }, {{1, "first"}, {2, "2nd"}, {3, "third"}}},
   {[](tStore& store) { return store.set(1, "longer"); }, {{2, "second"}, {3, "third"}, {1, "longer"}}},
   {[](tStore& store) { return store.remove(1); }, {{2, "second"}, {3, "third"}}}};

TEST_F(Store, AChangeThatMeetsAnIOFailureIsTakenBack)
{
   for (auto const& change : kChanges) {
      for (auto repeat : {nSim::tRepeat::kOnce, nSim::tRepeat::kFromThenOn}) {
         for (std::uint64_t nth = 1; !HasFailure(); ++nth) {
            SCOPED_TRACE(Message() << "change " << &change - kChanges << ", call " << nth);
            machine.writeFile(kFile, fileWith(three));
            tStore store{boardIn()};
            // Armed after loading, so nth counts the file calls of the change itself, and of
            // taking it back.
            nSim::failCall(nSim::kAnyFileCall, nth, repeat);
            i32 const status = change.make(store);
            bool const struck = nSim::stopFailing() != 0;
            // A struck call must be reported, and without one the change must succeed.
            EXPECT_EQ(status < 0, struck);
            EXPECT_FALSE(fileIsOpen());

            // Only a failure to close comes too late. While the disk stays broken, a restart may find nothing.
            tEntries const& expected = status == 0 || status == kStatusFileCloseFailed ? change.result : three;
            if (repeat == nSim::tRepeat::kFromThenOn) {
               // With all later calls failing, taking the change back can fail too, so a fresh
               // store may find the old entries, the new ones or none.
               EXPECT_THAT(tStore{boardIn()}.entries(), AnyOf(three, change.result, IsEmpty()));
               // The store that made the change still knows the right state. Asking it, now that
               // calls work, must also put the file right, because the fresh store below no longer
               // accepts an empty result.
               EXPECT_EQ(store.entries(), expected);
            }
            EXPECT_EQ(tStore{boardIn()}.entries(), expected);
            EXPECT_EQ(store.entries(), expected);
            if (!struck) break;
         }
      }
   }
}

TEST_F(Store, AChangeWithoutMemoryLeavesAllAsItWas)
{
   for (auto const& change : kChanges) {
      underAllocationFailures([&](tAllocationFault& fault) {
         machine.writeFile(kFile, fileWith(three));
         tStore store{boardIn()};
         i32 status = 0;
         // Allocations fail just during the change, not while the store loads or the results are
         // compared.
         fault.during([&] { status = change.make(store); });
         if (status != 0) {
            EXPECT_EQ(status, kStatusMemoryFull);
            EXPECT_EQ(file(), fileWith(three));
            // The same store must remain usable, so repeating the change with memory available
            // succeeds.
            EXPECT_EQ(change.make(store), 0);
         }
         EXPECT_EQ(tStore{boardIn()}.entries(), change.result);
      });
   }
}

TEST_F(Store, TwoTasksStoringOnTwoBoardsLoseNothing)
{
   constexpr u32 kKeys = 4;
   // The text tells board and key apart: socket 3 with key 0 gives "dd", socket 4 with key 3 gives
   // "eeeee".
   auto const valueOf = [](u32 socket, u32 key) { return std::string(key + 2, char('a' + socket)); };
   auto const fill = [&](u32 socket) {
      for (u32 key = 0; key < kKeys; ++key) {
         // One byte first, then at least two, so the second set outgrows its place and moves
         // entries while the other task may be storing.
         EXPECT_EQ(STATUS_OF(boardIn(socket)->set(key, tUserRecord{"?"}.get(), status)), 0);
         EXPECT_EQ(STATUS_OF(boardIn(socket)->set(key, tUserRecord{valueOf(socket, key)}.get(), status)), 0);
      }
   };

   underSeeds(10, [&] {
      {
         nSim::tBackgroundTask const first{[&] { fill(3); }}, second{[&] { fill(4); }};
      }
      // After reloading, the values have to come from the file rather than from what the devices
      // held in memory.
      reload();
      for (u32 socket : {3, 4})
         for (u32 key = 0; key < kKeys; ++key)
            EXPECT_EQ(textOf(boardIn(socket)->get(key, nullptr)), valueOf(socket, key));
      // Deleted so that the next seed does not find the records of this one.
      remove(machine.pathOf(kFile));
   });
}

} // namespace
