#include "bus/device/tDeviceTest.h"
#include "hardware/tPciBus.h"

namespace {

using namespace std::string_literals;

class UserData : public tDeviceTest {
protected:
   /// The board after a restart.
   tDevice& restart(u32 socket = 3)
   {
      reload();
      return insert(newBoard(socket));
   }

   /// Leaves records in the store as a release that knew only numeric signatures did.
   void storeUnderNumericSignature()
   {
      tDevice& board = insert(newBoard());
      write(board, {kDevSignatureString, "1234000256780018"});
      ASSERT_EQ(setRecord(board, 7, kUserDataPersistent, "old"), 0);
      ASSERT_EQ(setRecord(board, 8, kUserDataPersistent, "older"), 0);
      reload();
   }
};

TEST_F(UserData, RecordsAreAddedReplacedAndRemoved)
{
   tDevice& device = newDevice();
   EXPECT_EQ(setRecord(device, 0xFFFF, kUserDataVolatile, "first"), 0);
   EXPECT_EQ(setRecord(device, 1, kUserDataVolatile, ""), 0);
   EXPECT_EQ(setRecord(device, 0xFFFF, kUserDataVolatile, "second"), 0);
   EXPECT_EQ(recordOf(device, 0xFFFF), "second");
   EXPECT_EQ(recordOf(device, 1), "");

   EXPECT_EQ(removeRecord(device, 0xFFFF), 0);
   EXPECT_EQ(STATUS_OF(EXPECT_FALSE(recordOf(device, 0xFFFF, status))), kWarningUnknownAttribute);
}

TEST_F(UserData, RefusesWhatItCannotKeep)
{
   tDevice& device = newDevice();
   EXPECT_EQ(setRecord(device, 0x10000, kUserDataVolatile, "x"), kStatusInvalidValue);
   EXPECT_EQ(STATUS_OF(recordOf(device, 0x10000, status)), kStatusInvalidValue);

   // A device that was never inserted has no signature to file the record under.
   EXPECT_EQ(setRecord(device, 1, kUserDataPersistent, "x"), kStatusNotPresent);
   EXPECT_FALSE(recordOf(device, 1));

   setRecord(device, 2, kUserDataVolatile, "kept");
   for (auto [size, expected] : {std::pair<u32, i32>{0xFFFFFFF8, kStatusBadSize}, {0xFFFFFFF7, kStatusMemoryFull}}) {
      tDevUserData huge{kUserDataVolatile, size};
      EXPECT_EQ(STATUS_OF(device.set(2, &huge, status)), expected);
      EXPECT_EQ(STATUS_OF(device.set(kDevOSSlot, huge.size, &huge, status)), expected);
   }
   EXPECT_EQ(recordOf(device, 2), "kept");
}

TEST_F(UserData, AnOSAttributeIsItsBareBytes)
{
   tDevice& device = newDevice();
   char bytes[] = "twelve bytes";
   iDevice_setOS(&device, kDevOSSlot, sizeof bytes, bytes, nullptr);
   EXPECT_STREQ(tOwned<char>{static_cast<char*>(iDevice_getOS(&device, kDevOSSlot, nullptr))}.get(), bytes);

   iDevice_setOS(&device, kDevOSSlot, 0, bytes, nullptr);
   EXPECT_EQ(STATUS_OF(EXPECT_EQ(device.get(kDevOSSlot, status), nullptr)), kWarningUnknownAttribute);
}

TEST_F(UserData, OnlyRecordsThatAreStillPersistentReturnToTheSameSlot)
{
   tDevice& board = insert(newBoard());
   for (u32 key : {1, 2, 3, 4}) EXPECT_EQ(setRecord(board, key, kUserDataPersistent, "abcd"), 0);
   EXPECT_EQ(setRecord(board, 2, kUserDataPersistent, "longer than before"), 0);
   EXPECT_EQ(setRecord(board, 3, kUserDataVolatile, "for now"), 0);
   EXPECT_EQ(removeRecord(board, 4), 0);

   tDevice& again = restart();
   EXPECT_EQ(recordOf(again, 1), "abcd");
   EXPECT_EQ(recordOf(again, 2), "longer than before");
   EXPECT_FALSE(recordOf(again, 3));
   EXPECT_FALSE(recordOf(again, 4));

   EXPECT_FALSE(recordOf(restart(/* socket */ 4), 1));
}

TEST_F(UserData, AFailedStoreIsReported)
{
   tDevice& board = insert(newBoard());
   setRecord(board, 1, kUserDataPersistent, "abcd");

   nSim::failCall(nSim::kFileOpen, 1, nSim::tRepeat::kFromThenOn);
   EXPECT_EQ(setRecord(board, 2, kUserDataPersistent, "new"), kStatusFileOpenFailed);
   EXPECT_EQ(setRecord(board, 1, kUserDataVolatile, "x"), kStatusFileOpenFailed);
   EXPECT_EQ(removeRecord(board, 1), kStatusFileOpenFailed);
   nSim::stopFailing();
   EXPECT_FALSE(recordOf(board, 2));
   EXPECT_EQ(recordOf(board, 1), "abcd");

   EXPECT_EQ(removeRecord(board, 1), 0);
   EXPECT_FALSE(recordOf(restart(), 1));
}

TEST_F(UserData, RecordsUnderTheNumericSignatureAreCopiedOnce)
{
   storeUnderNumericSignature();

   tDevice& board = insert(newBoard());
   EXPECT_EQ(stringOf(board, kDevSignatureString), "PCI:SIM:1234:5678:18-00-00");
   EXPECT_EQ(recordOf(board, 7), "old");
   EXPECT_EQ(recordOf(board, 8), "older");
   EXPECT_THAT(machine.readFile("persist.zor"), HasSubstr("/devices/1234000256780018/userData/00000007/"));
   EXPECT_THAT(machine.readFile("persist.zor"), HasSubstr("/devices/PCI:SIM:1234:5678:18-00-00/userData/00000007/"));

   setRecord(board, 7, kUserDataPersistent, "new");
   EXPECT_EQ(recordOf(restart(), 7), "new");
}

TEST_F(UserData, AStoreThatCannotBeReadIsNotTakenForAnEmptyOne)
{
   storeUnderNumericSignature();
   tDevice& board = insert(newBoard());
   setRecord(board, 7, kUserDataPersistent, "new");
   removeRecord(board, 8);
   reload();

   nSim::failCall(nSim::kFileRead);
   tDevice& unread = insert(newBoard());
   EXPECT_EQ(nSim::stopFailing(), 1u);
   EXPECT_EQ(recordOf(unread, 7), "new");
   EXPECT_FALSE(recordOf(unread, 8));

   EXPECT_EQ(recordOf(restart(), 7), "new");
}

TEST_F(UserData, RecordsThatTheStoreCouldNotGiveAtInsertionComeAtTheirNextUse)
{
   storeUnderNumericSignature();
   std::string const before = machine.readFile("persist.zor");

   for (bool removed : {false, true}) {
      SCOPED_TRACE(removed ? "removed meanwhile" : "in the tree");
      machine.writeFile("persist.zor", before);
      detachAndAudit();
      nSim::failCall(nSim::kFileRead, 1, nSim::tRepeat::kFromThenOn);
      ASSERT_TRUE(machine.attach());

      tDevice& board = insert(newBoard());
      if (removed) {
         EXPECT_EQ(STATUS_OF(tree().removeDeviceObject(&board, status)), 0);
      }
      EXPECT_EQ(STATUS_OF(recordOf(board, 7, status)), kStatusFileReadFailed);
      nSim::stopFailing();

      // A search by user data is a use of them too.
      tDevice& pattern = newDevice();
      setRecord(pattern, 8, kUserDataVolatile, "older");
      {
         tSSVector<iDevice*> const found =
            tree().findDeviceObjects(iDeviceTree::kFindDescendants, &pattern, nullptr, nullptr);
         EXPECT_EQ(found.size() == 1 && found.front() == &board, !removed);
      }

      // They are copied under the signature that the device was given at its insertion, also once it has left the
      // tree, where its slot path would be another.
      EXPECT_EQ(recordOf(board, 7), "old");
      EXPECT_EQ(recordOf(board, 8), "older");
      EXPECT_EQ(stringOf(board, kDevSignatureString), "PCI:SIM:1234:5678:18-00-00");
      if (removed) insert(board);
      EXPECT_EQ(recordOf(board, 8), "older");

      tDevice& again = restart();
      EXPECT_EQ(recordOf(again, 7), "old");
      EXPECT_EQ(recordOf(again, 8), "older");
   }
}

TEST_F(UserData, ADeviceInsertedAgainWhileItsRecordsCannotBeReadWaitsForThem)
{
   tDevice& board = insert(newBoard());
   ASSERT_EQ(setRecord(board, 1, kUserDataPersistent, "kept"), 0);
   ASSERT_EQ(STATUS_OF(tree().removeDeviceObject(&board, status)), 0);

   // What it holds from before may not be all that is stored under the signature that it now has.
   nSim::failCall(nSim::kFileRead, 1, nSim::tRepeat::kFromThenOn);
   insert(board);
   EXPECT_EQ(STATUS_OF(recordOf(board, 1, status)), kStatusFileReadFailed);
   EXPECT_EQ(setRecord(board, 1, kUserDataPersistent, "default"), kStatusFileReadFailed);
   nSim::stopFailing();

   EXPECT_EQ(recordOf(board, 1), "kept");
   EXPECT_EQ(recordOf(restart(), 1), "kept");
}

TEST_F(UserData, AMigrationThatFailsIsLoggedAndTakenBack)
{
   storeUnderNumericSignature();
   std::string const before = machine.readFile("persist.zor");

   for (auto [call, failure] :
        {std::pair{nSim::kFileWrite, kStatusFileWriteFailed}, {nSim::kFileRead, kStatusFileReadFailed}}) {
      std::string const code = "(" + std::to_string(failure) + ")";
      int failedMigrations = 0;
      for (u32 nth = 1;; ++nth) {
         SCOPED_TRACE(code + std::to_string(nth));
         machine.writeFile("persist.zor", before);
         reload();
         nSim::takeConsole();

         nSim::failCall(call, nth);
         tDevice& board = insert(newBoard());
         if (nSim::stopFailing() == 0) break;

         if (board._getAttribute64Bit(kDevSignature, nullptr) == 0) {
            ++failedMigrations;
            EXPECT_THAT(
               nSim::takeConsole(),
               HasSubstr(code + " Unable to migrate persistent storage data for device PCI:SIM:1234:5678:18-00-00\n!"));
         }

         tDevice& again = restart();
         EXPECT_EQ(recordOf(again, 7), "old");
         EXPECT_EQ(recordOf(again, 8), "older");
      }
      EXPECT_GT(failedMigrations, 1);
   }
}

TEST_F(UserData, AnEntryWithoutAKeyDoesNotHoldUpAMigration)
{
   storeUnderNumericSignature();
   std::string store = machine.readFile("persist.zor");
   store[store.find("00000007/")] = 'x';
   machine.writeFile("persist.zor", store);

   tDevice& board = restart();
   EXPECT_FALSE(recordOf(board, 7));
   EXPECT_EQ(recordOf(board, 8), "older");
}

/// A card that the scan finds, with the store's file written and read by hand.
class ScannedCard : public tDeviceTest {
protected:
   void buildMachine() override { nSim::pciBus().add({0, socket, 0}, {.device = 0x1234, .subsystemDevice = 0x5678}); }

   static iDevice& card()
   {
      tDevice& pattern = newDevice({{kDevSubsystemProductNumber, 0x5678}});
      return *tree().findDeviceObjects(iDeviceTree::kFindDescendants, &pattern, nullptr, nullptr).front();
   }

   /// A store that holds these entries of one signature, by default "abcd" under key 7.
   static std::string storeOf(std::string const& signature,
                              std::vector<std::pair<u32, std::string>> const& entries = {{7, "abcd"}})
   {
      auto const word = [](std::size_t value) {
         return std::string{char(value >> 24), char(value >> 16), char(value >> 8), char(value)};
      };
      std::string data, table, names;
      for (auto const& [key, bytes] : entries) {
         char name[100];
         int const length = std::snprintf(name, sizeof name, "/QVZORK/zorData/devices/%s/userData/%08x/",
                                          signature.c_str(), unsigned(key));
         table += word(table.size() / 16) + word(data.size()) + word(bytes.size()) + word(0);
         names += std::string{0, char(length)} + name + '\0';
         data += bytes;
      }
      std::string const header = word(64) + word(data.size()) + word(table.size()) + word(names.size()) + word(1);
      return header + std::string(44, 0) + data + table + names;
   }

   /// The first four bytes of an OS attribute, or "none".
   static std::string osAttributeOf(iDevice& device, tDevAttributeOS code)
   {
      tOwned<char> const bytes{static_cast<char*>(device.get(code, nullptr))};
      return bytes ? std::string(bytes.get(), 4) : "none";
   }

   int socket = 3;
};

TEST_F(ScannedCard, KeepsItsRecordUntilItIsMoved)
{
   EXPECT_EQ(setRecord(card(), 7, kUserDataPersistent, "abcd"), 0);
   EXPECT_EQ(machine.readFile("persist.zor").size(), 152u);
   EXPECT_EQ(machine.readFile("persist.zor"), storeOf("PCI:1234:5678:18-00-00"));

   reload();
   EXPECT_EQ(recordOf(card(), 7), "abcd");

   socket = 4;
   reboot();
   EXPECT_EQ(STATUS_OF(EXPECT_FALSE(recordOf(card(), 7, status))), kWarningUnknownAttribute);
}

TEST_F(ScannedCard, FindsItsRecordInTheFileOfAnOlderRelease)
{
   machine.writeFile("persist.zor", storeOf("1234000256780018"));
   reload();
   EXPECT_EQ(recordOf(card(), 7), "abcd");
   for (std::string signature : {"1234000256780018", "PCI:1234:5678:18-00-00"})
      EXPECT_THAT(machine.readFile("persist.zor"), HasSubstr("/devices/" + signature + "/userData/00000007/"));
}

TEST_F(ScannedCard, KeepsWhatTheOSGaveItWhateverTheStoreHoldsUnderItsCodes)
{
   std::vector<std::pair<u32, std::string>> const stored{
      {7, "abcd"}, {kDevOSHandle, "\xDE\xAD\xBE\xEF"}, {kDevOSSlot, "slot"}};
   auto const storedCodes = [&] {
      std::string const file = machine.readFile("persist.zor");
      std::size_t count = 0;
      for (std::size_t at = file.find("/userData/6f73"); at != std::string::npos;
           at = file.find("/userData/6f73", at + 1))
         ++count;
      return count;
   };

   for (std::string signature : {"PCI:1234:5678:18-00-00", "1234000256780018"}) {
      SCOPED_TRACE(signature);
      machine.writeFile("persist.zor", storeOf(signature, stored));
      reload();

      iDevice& found = card();
      u32 handle = found.get(kDevHandle);
      EXPECT_EQ(recordOf(found, 7), "abcd");
      EXPECT_EQ(osAttributeOf(found, kDevOSHandle), std::string(reinterpret_cast<char const*>(&handle), 4));
      EXPECT_EQ(osAttributeOf(found, kDevOSSlot), "none");
      EXPECT_EQ(storedCodes(), 2u) << "passed over where they are, and not copied";

      // The OS's own attribute has no entry in the store, so changing it leaves the store alone.
      std::string const before = machine.readFile("persist.zor");
      found.set(kDevOSHandle, sizeof handle, &handle, nullptr);
      EXPECT_EQ(machine.readFile("persist.zor"), before);
   }
}

} // namespace
