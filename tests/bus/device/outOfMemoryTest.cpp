#include "bus/device/tDeviceTest.h"

#include <qvzor/stream.h>

namespace {

class DeviceOutOfMemory : public tDeviceTest {
protected:
   /// The status of `operation` under the fault; the only failure it may report is the lack of memory.
   static i32 attempt(tAllocationFault& fault, auto operation)
   {
      i32 status = kStatusSuccess;
      fault.during([&] { operation(&status); });
      EXPECT_EQ(status, status != kStatusSuccess && fault.struck() ? kStatusMemoryFull : kStatusSuccess);
      return status;
   }
};

TEST_F(DeviceOutOfMemory, ANewDeviceIsWholeOrNull)
{
   underAllocationFailures([&](tAllocationFault& fault) {
      iDevice* device = nullptr;
      fault.during([&] { device = tree().newDeviceObject(); });
      EXPECT_TRUE(device || fault.struck());
      if (!device) return;

      int observer = 0;
      EXPECT_EQ(STATUS_OF(device->addObserver(nQVTOLV100::nDeviceEvents::kEventBusReset, &observer, status)), 0);
      EXPECT_EQ(setRecord(*device, 1, kUserDataVolatile, "x"), 0);
      EXPECT_EQ(stringOf(*device, kDevManufacturerName), "????");
   });
}

TEST_F(DeviceOutOfMemory, AFailedWriteKeepsTheOldValueAndCanBeRepeated)
{
   underAllocationFailures([&](tAllocationFault& fault) {
      tDevice& device = newDevice({{kDevMemorySpace, range(1, 2)}, {kDevHostName, "old"}});
      setRecord(device, 1, kUserDataVolatile, "old");
      auto const ranges = vectorOf({range(3, 4), range(5, 6)});
      tSSString const name{std::string(100, 'n').c_str()};
      tDevUserData const record{kUserDataVolatile, 0};

      bool const listFailed = attempt(fault, [&](i32* s) { device.set(kDevMemorySpace, ranges, s); });
      bool const nameFailed = attempt(fault, [&](i32* s) { device.setString(kDevHostName, name, s); });
      bool const recordFailed = attempt(fault, [&](i32* s) { device.set(1, &record, s); });

      EXPECT_EQ(device.get(kDevMemorySpace, nullptr), listFailed ? vectorOf({range(1, 2)}) : ranges);
      EXPECT_EQ(stringOf(device, kDevHostName), nameFailed ? "old" : name.c_str());
      EXPECT_EQ(recordOf(device, 1), recordFailed ? "old" : "");
      EXPECT_EQ(write(device, {kDevMemorySpace, range(7, 8)}), 0);
      EXPECT_EQ(write(device, {kDevHostName, "later"}), 0);
   });
}

TEST_F(DeviceOutOfMemory, AReadIsCompleteOrReportsIt)
{
   underAllocationFailures([&](tAllocationFault& fault) {
      tDevice& board = insert(newBoard());
      write(board, {kDevInterrupts, tDevSignal{0, 9}});
      u32 fullSize = 0;
      iDevice_toString(&board, nullptr, &fullSize, nullptr);

      tOwned<tDevSignalList> list;
      bool const listFailed = attempt(fault, [&](i32* s) { list.reset(iDevice_getSignal(&board, kDevInterrupts, s)); });
      EXPECT_TRUE(listFailed ? !list : list->count == 1);

      u32 size = 0;
      bool const textFailed = attempt(fault, [&](i32* s) { iDevice_toString(&board, nullptr, &size, s); });
      EXPECT_EQ(size, textFailed ? 0 : fullSize);
   });
}

TEST_F(DeviceOutOfMemory, StoredRecordsSurviveAnInsertionThatCouldNotLoadThem)
{
   tDevice& first = insert(newBoard());
   setRecord(first, 7, kUserDataPersistent, "current");
   write(first, {kDevSignatureString, "1234000256780018"});
   setRecord(first, 8, kUserDataPersistent, "numeric");

   underAllocationFailures([&](tAllocationFault& fault) {
      tDevice& board = newBoard();
      fault.during([&] { tree().insertDeviceObject(&board, nullptr, nullptr); });

      reload();
      tDevice& again = insert(newBoard());
      EXPECT_EQ(recordOf(again, 7), "current");
      EXPECT_FALSE(recordOf(again, 8));
   });
}

TEST_F(DeviceOutOfMemory, ARecordThatCannotBeReplacedStays)
{
   underAllocationFailures([&](tAllocationFault& fault) {
      tDevice& device = newDevice();
      setRecord(device, 1, kUserDataVolatile, "old");
      fault.during([&] { setRecord(device, 2, kUserDataVolatile, "the list must grow"); });

      bool const refused = setRecord(device, 1, kUserDataVolatile, "new") == kStatusMemoryFull;
      EXPECT_EQ(recordOf(device, 1), refused ? "old" : "new");
   });
}

TEST_F(DeviceOutOfMemory, AStringSignatureThatFailsIsLoggedAndGivesWayToTheNumber)
{
   underAllocationFailures([&](tAllocationFault& fault) {
      tDevice& board = newBoard();
      write(board, {kDevSlotPathUniquifier, std::string(20, 'u')});
      nSim::takeConsole();
      attempt(fault, [&](i32* s) { board._initializeSignatureAndStorage(s); });

      std::string const console = nSim::takeConsole();
      if (console.find("Signature generation") == console.npos) return;
      EXPECT_THAT(console, HasSubstr("Device Signature generation failed (-50352) on device "));

      // A lack of memory that lasts leaves the device without any signature.
      EXPECT_TRUE(board._getAttribute64Bit(kDevSignature, nullptr) != 0 || !fault.isOnce());
   });
}

} // namespace
