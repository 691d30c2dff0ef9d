// Simulated devices, and on their windows the reservations, references and copies of every flavour.
#include "bus/flavor/tFlavorTest.h"
#include "os/tBackgroundTask.h"
#include "support/tBuffer.h"
#include "support/tSimulatedDevice.h"

#include <qvzor/core/tDevice.h>

#include <cstring>
#include <numeric>

using testing::ElementsAre;
using testing::ElementsAreArray;

namespace {

// Ranges name a window by its place among all windows of the bus object. Configuration space comes
// first, so the first memory window is number 2.
constexpr u32 kFirstMemoryWindow = 2;

class SimulatedFlavor : public tFlavorTest {
protected:
   // Runs attach() in place of the base's whole set-up; the tests insert the devices they need
   // themselves.
   void SetUp() override { attach(); }

   // Keeps the inserted device in simulated, so that a test can still read its address lists after
   // the bus object is gone. Another call puts a new device there and leaves the earlier bus
   // object open.
   tBusShell* openSimulated(tSimulatedDevice const& description = {.memory = {0x1000}})
   {
      return tBusShell::from(open(simulated = description.insert()));
   }

   // Exactly one of the two leading flags of mapMemory() is set, so a reference is made either for
   // the process or, by default, for the kernel.
   static tBusMemoryReference* map(tBusShell* bus, u64 offset, u64 byteCount, bool forProcess = false,
                                   i32* status = nullptr)
   {
      return bus->mapMemory(forProcess, !forProcess, listOf<tDevAddress>({{0, kFirstMemoryWindow, offset, byteCount}}),
                            status);
   }

   // Reaches the mapped RAM past the bus object, so that a test can prepare and compare bytes
   // without relying on the copying it checks.
   static u8* bytesOf(tBusMemoryReference const* reference) { return reinterpret_cast<u8*>(reference->kernelAddress); }

   iDevice* simulated;
};

TEST_F(SimulatedFlavor, WindowsAreFreshRamWhileTheBusObjectLives)
{
   simulated = tSimulatedDevice{.memory = {0x1000, 0x20}}.insert();
   simulated->set(kDevIOSpace, listOf<tDevAddress>({{.offset = 0x3F8, .byteCount = 8}}), nullptr);
   tDevice::from(simulated)->_setSavedWindowDescriptor(nullptr, nullptr);

   // The second round is what proves the RAM fresh: it must read 0 at the same window offsets
   // where the first round wrote 0x12345678.
   for (int round = 0; round < 2; ++round) {
      iBus* const bus = open(simulated);
      // The sizes stand in window order: configuration space, the two memory windows, the I/O
      // window. The number goes up only in the call of createAddressSpace(), so the size and the
      // space made from it concern the same window.
      for (u32 occurrence = 1; u32 const size : {0x10000, 0x1000, 0x20, 8}) {
         EXPECT_EQ(answer(bus, kBusAttributeWindowSize, kBusWindowAll, occurrence), size);
         // The space starts four bytes before the window's end, so the 32-bit access at offset 0
         // covers its last bytes; in the 8-byte window these are bytes 4 to 7.
         void* const space = bus->createAddressSpace(kBusWindowAll, occurrence++, size - 4, nullptr);
         EXPECT_EQ(bus->read32(space, 0, kMode), 0u);
         bus->write32(space, 0, 0x12345678, kMode);
         // The high half comes back from the lower address, which holds only if the window keeps
         // its words big-endian.
         EXPECT_EQ(bus->read16(space, 0, kMode), 0x1234);
      }
      // 0xFFFC is 0x10000 - 4, the place where the first step of the loop wrote.
      EXPECT_EQ(bus->read32(nullptr, 0xFFFC, kMode), 0x12345678u) << "configuration space is the default";
      // The two addresses have to differ, or a mix-up of bus and kernel addresses would go
      // unnoticed.
      EXPECT_NE(answer(bus, kBusAttributeWindowBusAddress, kBusWindowConfig, 1),
                answer(bus, kBusAttributeWindowKernelAddress, kBusWindowConfig, 1));
      // While the bus object lives, the device's own list shows where the window lies. Closing
      // puts the offset back to 0, ready for the next round.
      EXPECT_EQ(simulated->get(kDevIOSpace, nullptr)[0].offset,
                answer(bus, kBusAttributeWindowBusAddress, kBusWindowIO, 1));

      closeAll();
      EXPECT_EQ(simulated->get(kDevIOSpace, nullptr)[0].offset, 0u);
      EXPECT_EQ(simulated->get(kDevMemorySpace, nullptr)[1].offset, 0u);
   }
}

TEST_F(SimulatedFlavor, ItsDMAChannelLeavesTheDevicesRamAlone)
{
   iBus* const bus = openSimulated({.memory = {0x1000, 0x20}, .dmaChannels = {0}});
   std::vector<std::span<u8>> windows;
   for (u32 occurrence = 1; occurrence <= 3; ++occurrence) {
      auto* const bytes =
         reinterpret_cast<u8*>(uptr(answer(bus, kBusAttributeWindowKernelAddress, kBusWindowAll, occurrence)));
      std::span<u8> const& window =
         windows.emplace_back(bytes, u32(answer(bus, kBusAttributeWindowSize, kBusWindowAll, occurrence)));
      // Each window gets a rising pattern that starts at its own number and wraps after 255, so
      // window 1 holds 1, 2 and so on to 255, then 0. The check below can rebuild it from the
      // number alone.
      std::iota(window.begin(), window.end(), u8(occurrence));
   }

   iDMAChannel* channel = bus->reserveDMAResources(nullptr);
   ASSERT_TRUE(channel);
   tBuffer const buffer{64};
   channel->set(kDMAAttrBufferDestination, buffer, nullptr);
   // The channel is started a second time after the stop, so that the reset is tried after a start
   // as well.
   for (tDMAControl const code : {kDMAProgram, kDMAStart, kDMAPause, kDMAFlush, kDMAStop, kDMAStart, kDMAReset})
      channel->control(code, nullptr);
   bus->relinquishDMAResources(channel, nullptr);

   for (u32 occurrence = 1; std::span<u8> const window : windows) {
      std::vector<u8> expected(window.size());
      std::iota(expected.begin(), expected.end(), u8(occurrence));
      // Without a difference mismatch() runs to the end and the index equals the window's size;
      // otherwise it names the first byte that was overwritten.
      auto const firstChanged = std::ranges::mismatch(window, expected).in1 - window.begin();
      EXPECT_EQ(firstChanged, std::ssize(window)) << "the first changed byte of window " << occurrence;
      ++occurrence;
   }
}

TEST_F(SimulatedFlavor, FreesItsOwnRamWhateverTheListsSay)
{
   iBus* const bus = openSimulated();
   // Replaces the address in the list behind the open bus object. Closing must go by what the bus
   // object itself allocated: 0x1234 is not its RAM, so it is neither released nor set back to 0.
   simulated->set(kDevMemorySpace, listOf<tDevAddress>({{.offset = 0x1234, .byteCount = 0x1000}}), nullptr);
   EXPECT_EQ(answer(bus, kBusAttributeWindowProcessAddress, kBusWindowMemory, 1),
             answer(bus, kBusAttributeWindowKernelAddress, kBusWindowMemory, 1));
   closeAll();
   EXPECT_EQ(simulated->get(kDevMemorySpace, nullptr)[0].offset, 0x1234u);

   // This size still fits 32 bits and is refused all the same, with the list left as it was.
   simulated->set(kDevMemorySpace, listOf<tDevAddress>({{.offset = 0x1234, .byteCount = 0xFFFFFFF0}}), nullptr);
   open(simulated, kStatusBadSize);
   EXPECT_EQ(simulated->get(kDevMemorySpace, nullptr)[0].offset, 0x1234u);
}

TEST_F(SimulatedFlavor, RefusesARangeBeyondWhatItsRamCanHold)
{
   // The first range is good, so that nothing may be allocated before the second is looked at.
   simulated = tSimulatedDevice{.memory = {0x1000, 0x20}}.insert();
   // The second size needs 33 bits. Cut to 32 it would be 0x10 and pass for a small range, so it
   // has to be judged at full width.
   simulated->set(kDevMemorySpace,
                  listOf<tDevAddress>({{.offset = 0x1000, .byteCount = 0x1000},
                                       {.offset = 0x1234, .byteCount = std::uint64_t{0x1'0000'0010}}}),
                  nullptr);
   open(simulated, kStatusBadSize);
   tSSVector<tDevAddress> const ranges = simulated->get(kDevMemorySpace, nullptr);
   EXPECT_EQ(ranges[0].offset, 0x1000u);
   EXPECT_EQ(ranges[1].offset, 0x1234u);
}

TEST_F(SimulatedFlavor, AnswersForEachKindOfBus)
{
   // defaultSize tells which window a bus type uses when none is named: 0x10000 is the size of
   // configuration space, 0x1000 that of the memory window.
   struct tCase {
      tDevEnumeratedAttributes busType;
      tDevAddress dmaController;
      std::int64_t defaultSize;
   };
   for (auto const& [busType, dmaController, defaultSize] : {tCase{kBusTypeSimulated, {0, 2, 0, 0}, 0x10000},
                                                             {kBusTypePCI, {0, 2, 0, 0x800}, 0x1000},
                                                             {kBusTypeVXI, {0, 1, 0x800, 0x800}, 0x1000},
                                                             {kBusTypeISA, {0, 2, 0, 0}, 0x1000}}) {
      iBus* const bus = openSimulated({.busType = busType, .variant = kBusVariantSimulated, .memory = {0x1000}});
      EXPECT_EQ(answer(bus, kBusAttributeWindowSize, kBusWindowDefault, 0), defaultSize);
      EXPECT_EQ(answer(bus, kBusAttributeFirmwareSize), kStatusInvalidAttribute);

      // Starts with nines, so that a field the call leaves unwritten cannot pass for one of the
      // expected zeros.
      tDevAddress location{9, 9, 9, 9};
      EXPECT_EQ(flavorOf(bus).get(kBusKeyDMAController, sizeof location, &location), 0);
      EXPECT_EQ(location, dmaController);

      u32 words[3] = {};
      EXPECT_EQ(flavorOf(bus).get(kBusKeyParameters, sizeof words, words), kStatusNotPossible);
      EXPECT_EQ(flavorOf(bus).set(kBusKeyParameters, sizeof words, words), kStatusNotPossible);
      // The controller's location can be read but not written, and writing it counts as an unknown
      // key. The parameters are refused both ways, with another status.
      EXPECT_EQ(flavorOf(bus).set(kBusKeyDMAController, sizeof words, words), kStatusUnknownKey);
   }
}

TEST_F(SimulatedFlavor, ReservationsStayInsideTheirWindow)
{
   iBus* const bus = openSimulated();
   tBusFlavor& flavor = flavorOf(bus);
   std::int64_t const base = answer(bus, kBusAttributeWindowKernelAddress, kBusWindowMemory, 1);

   struct tCase {
      u64 offset, size;
      i32 status;
      u64 length = 0;
   };
   // The window has 0x1000 bytes. Size 0 means all of it at offset 0 and is refused at 0x10. 0xFF0
   // + 0x10 ends exactly at the limit, 0xFF0 + 0x11 one byte past it. The last size is 2^64 - 8:
   // added to 0x10 it wraps to 8, so a check of the plain sum would let it through.
   for (auto [offset, size, expected, length] : {tCase{0, 0, 0, 0x1000},
                                                 {0xFF0, 0x10, 0, 0x10},
                                                 {0x1000, 1, kStatusBadOffset},
                                                 {0x10, 0, kStatusBadCount},
                                                 {0xFF0, 0x11, kStatusBadCount},
                                                 {0x10, ~std::uint64_t{7}, kStatusBadCount}}) {
      i32 result = 0;
      u64* const address = flavor.mapWindow(1, 0, 1, kBusWindowMemory, 1, offset, size, &result);
      EXPECT_EQ(result, expected);
      if (!address) continue;

      // Left for the deactivation to release.
      EXPECT_EQ(*address, base + offset);
      // The address handed out lies at the start of its reservation, which is why the pointer can
      // be cast to reach the length.
      EXPECT_EQ(reinterpret_cast<tBusWindowReservation*>(address)->length, length);
   }
   EXPECT_EQ(STATUS_OF(flavor.mapWindow(1, 0, 1, kBusWindowConfig, 1, 0, 0, status)), kStatusBadWindowType);

   // stranger belongs to no reservation and holds no value, so unmapWindow() has to leave the
   // pointer as it found it.
   u64 stranger;
   u64* pointer = &stranger;
   flavor.unmapWindow(pointer, nullptr);
   EXPECT_EQ(pointer, &stranger);
}

TEST_F(SimulatedFlavor, AProcessViewLivesAsLongAsItsReservations)
{
   tBusShell* const bus = openSimulated();
   // Asks the flavour's own bookkeeping, since the addresses in a reference would not show whether
   // the view still exists.
   auto const hasView = [&] { return flavorOf(bus)._locateIngredient(1, 0x30000001) != nullptr; };

   tBusMemoryReference* first = map(bus, 0x10, 0x10, true);
   tBusMemoryReference* second = map(bus, 0x20, 0x10, true);
   // Offsets 0x10 and 0x20 lie 0x10 apart in the addresses too, so both references share one view,
   // and the process sees it at the kernel's address.
   EXPECT_EQ(second->processAddress, first->kernelAddress + 0x10);
   bus->unmapMemory(first, nullptr);
   EXPECT_TRUE(hasView());
   bus->unmapMemory(second, nullptr);
   EXPECT_FALSE(hasView());

   EXPECT_EQ(STATUS_OF(bus->mapMemory(0, 1, {}, status)), kStatusBadSize);
}

TEST_F(SimulatedFlavor, ThreadsMayMapAndUnmapAtOnce)
{
   underSeeds(25, [&] {
      tBusShell* const bus = openSimulated();
      auto const work = [&] {
         for (int round = 0; round < 4; ++round) {
            tBusMemoryReference* reference = map(bus, 0, 0x10, true);
            ASSERT_NE(reference, nullptr);
            // Offering neither room nor a record is allowed; no room together with a record is
            // refused in TranslatesARangeIntoOnePiece.
            u32 pieces = 0;
            EXPECT_EQ(STATUS_OF(bus->translateAddress(reference, 0, 4, pieces, nullptr, status)), 0);
            bus->unmapMemory(reference, nullptr);
         }
      };
      {
         // The inner scope ends both task objects before closeAll() takes the bus object away from
         // under them.
         nSim::tBackgroundTask const one{work}, another{work};
      }
      closeAll();
   });
}

TEST_F(SimulatedFlavor, TranslatesARangeIntoOnePiece)
{
   tBusShell* const bus = openSimulated();
   u32 const base = answer(bus, kBusAttributeWindowBusAddress, kBusWindowMemory, 1);
   tBusMemoryReference* const reference = map(bus, 0x100, 0x40);

   tBusMemoryTranslation out{.address = 0, .length = 0, .callerWord = 77, .pieces = {}};
   // Goes in as the room for pieces and comes back as the number of pieces the range needs.
   u32 count = 1;
   EXPECT_EQ(STATUS_OF(bus->translateAddress(reference, 0x10, 0x20, count, &out, status)), 0);
   // The bus address is the window's base, plus 0x100 for the mapping, plus 0x10 for the offset.
   // callerWord must come back as the 77 it went in with.
   EXPECT_THAT(
      (std::array{count, out.address, out.length, out.callerWord, out.pieces[0].busAddress, out.pieces[0].byteCount}),
      ElementsAre(1, base + 0x110, 0x20, 77, base + 0x110, 0x20));

   struct tCase {
      u64 offset, length;
      u32 room;
      i32 status;
      u32 count;
   };
   // Each case is a copy because the call overwrites room. It becomes 0 for a bad range, but 1 in
   // the last case, where the range is good and only the room is lacking.
   for (tCase test : {tCase{0x40, 1, 1, kStatusBadOffset, 0},
                      {0, 0, 1, kStatusBadCount, 0},
                      {0x10, ~std::uint64_t{7}, 1, kStatusBadCount, 0},
                      {0, 0x40, 0, kStatusBadCount, 1}}) {
      EXPECT_EQ(STATUS_OF(flavorOf(bus).translateAddress(reference, test.offset, test.length, test.room, &out, status)),
                test.status);
      EXPECT_EQ(test.room, test.count);
   }
}

TEST_F(SimulatedFlavor, CopiesWithinOneReferenceAsMemmoveDoes)
{
   tBusShell* const bus = openSimulated();
   tBusMemoryReference* const reference = map(bus, 0, 24);
   for (u32 const size : {1, 2, 4}) {
      // Three chunks of at most 4 bytes from a start of at most 8 end by byte 20, inside the 24.
      // The ranges overlap both ways: with size 4, from 0 to 4, a copy in rising order would
      // overwrite bytes 4 to 7 before reading them.
      for (u32 from = 0; from <= 8; ++from) {
         for (u32 to = 0; to <= 8; ++to) {
            u8 expected[24];
            std::iota(expected, expected + 24, 0);
            std::memcpy(bytesOf(reference), expected, 24);
            std::memmove(expected + to, expected + from, 3 * size);

            // A 0 ends the chunk list, and the list is gone through three times, which gives the 3
            // * size bytes of memmove().
            u32 const chunks[] = {size, 0};
            ASSERT_EQ(STATUS_OF(bus->copyMemory(reference, from, reference, to, chunks, 3, status)), 0);
            ASSERT_THAT(std::span(bytesOf(reference), 24), ElementsAreArray(expected)) << size << from << to;
         }
      }
   }
}

TEST_F(SimulatedFlavor, ChecksBothSidesOfACopy)
{
   tBusShell* const bus = openSimulated();
   tBusMemoryReference const* const window = map(bus, 0, 16);
   u8 bytes[16] = {};
   // A reference with identity 0 that the test makes itself stands for ordinary memory. One side
   // of a copy may be such a reference, but not both, as kStatusNotSupported below shows.
   tBusMemoryReference const local{.identity = 0, .kernelAddress = reinterpret_cast<uptr>(bytes)};

   // The chunks of huge add up to 0x200000000, which 32 bits would cut to 0, and 0x80000001 times
   // that no longer fits 64 bits. Neither overflow may make the copy look small.
   u32 const word[] = {4, 0}, none[] = {0}, huge[] = {0x80000000, 0x80000000, 0x80000000, 0x80000000, 0};
   // Bytes 12 to 15 just fit. Offset 16 is the end and therefore bad, while 13 lies inside but its
   // word would reach byte 16, which makes the count bad.
   EXPECT_EQ(STATUS_OF(bus->copyMemory(window, 12, &local, 0, word, 1, status)), 0);
   EXPECT_EQ(STATUS_OF(bus->copyMemory(window, 16, &local, 0, word, 1, status)), kStatusBadOffset);
   EXPECT_EQ(STATUS_OF(bus->copyMemory(&local, 0, window, 13, word, 1, status)), kStatusBadCount);
   EXPECT_EQ(STATUS_OF(bus->copyMemory(&local, 0, window, 0, none, 1, status)), kStatusBadCount);
   EXPECT_EQ(STATUS_OF(bus->copyMemory(&local, 0, window, 0, huge, 0x80000001, status)), kStatusBadCount);
   EXPECT_EQ(STATUS_OF(bus->copyMemory(&local, 0, window, 0, nullptr, 1, status)), kStatusInvalidObject);
   EXPECT_EQ(STATUS_OF(bus->copyMemory(&local, 0, &local, 4, word, 1, status)), kStatusNotSupported);
   EXPECT_EQ(STATUS_OF(flavorOf(bus).copyMemory(nullptr, window, 0, nullptr, window, 4, word, 1, status)),
             kStatusInvalidObject);
}

TEST_F(SimulatedFlavor, RunningOutOfMemoryLosesNoWindowAndLeavesNothingBehind)
{
   underAllocationFailures([&](tAllocationFault& fault) {
      simulated = tSimulatedDevice{.memory = {0x100, 0x200}, .interrupts = {1}}.insert();
      tDevice::from(simulated)->_setSavedWindowDescriptor(nullptr, nullptr);
      auto const range = listOf<tDevAddress>({{0, kFirstMemoryWindow, 0, 0}});

      fault.during([&] {
         i32 status = 0;
         iBus* bus = simulated->newBusObject(&status);
         auto* const reference = bus ? tBusShell::from(bus)->mapMemory(1, 0, range, &status) : nullptr;
         EXPECT_EQ(reference == nullptr, status < 0);
         // The reference is not unmapped first, so the deletion has to take it along. It also has
         // to accept the null left by a failed opening.
         busDeleteBusObject(bus);
      });
      // The next opening must find the second window at its full size, whichever allocation failed
      // before.
      EXPECT_EQ(answer(open(simulated), kBusAttributeWindowSize, kBusWindowMemory, 2), 0x200);
      closeAll();
   });
}

} // namespace
