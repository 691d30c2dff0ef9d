/*
 * Checks that the public access, copy and move functions reach the raw accesses a driver supplies,
 * and that an interrupt raised meanwhile is served only afterwards. The two fake accessors log
 * what reaches them, one taking bus addresses with a caller's status, the other pointers. The
 * fixture's interrupt handler writes into the same log, so the position of its entry shows when it
 * ran. The accessors belong to one board and the handler to another, so the handler has to be held
 * off across boards that share a line.
 */
#include "support/statusOf.h"
#include "support/tBoardTest.h"

#include <qvzor/accessor.h>

#include <gmock/gmock.h>

using testing::ElementsAre;
using testing::IsEmpty;

namespace {

using tLog = std::vector<std::string>;

/// What a driver would write: raw accesses only. A read answers its width.
struct tRawAddresses : iBusAccessorAtomicMemorySpace {
   using iBusAccessorAtomicMemorySpace::iBusAccessorAtomicMemorySpace;

   void _write8(u64 const& address, u32 value, u32, i32& status) override { note("w8", address, status, value); }
   void _write16(u64 const& address, u32 value, u32, i32& status) override { note("w16", address, status, value); }
   void _write32(u64 const& address, u32 value, u32, i32& status) override { note("w32", address, status, value); }
   void _write64(u64 const& address, u64 value, u32, i32& status) override { note("w64", address, status, value); }
   u8 _read8(u64 const& address, u32, i32& status) override { return note("r8", address, status, 8); }
   u16 _read16(u64 const& address, u32, i32& status) override { return note("r16", address, status, 16); }
   u32 _read32(u64 const& address, u32, i32& status) override { return note("r32", address, status, 32); }
   u64 _read64(u64 const& address, u32, i32& status) override { return note("r64", address, status, 64); }

   std::uint64_t note(char const* access, std::uint64_t address, i32& status, std::uint64_t value)
   {
      // Runs before the entry is logged. A handler that was let in at once would therefore put its
      // entry ahead of the access that raised the line.
      onAccess();
      log.push_back(access + ("@" + std::to_string(address)) + "=" + std::to_string(value));
      // The failure is merged after the access is logged, and the value is still returned, so a
      // test can tell an access that failed from one that was never made.
      status = mergeStatus(status, failure);
      return value;
   }

   tLog log;
   i32 failure = 0;
   std::function<void()> onAccess = [] {};
};

struct tRawPointers : iIOSpaceAtomicAccessor {
   using iIOSpaceAtomicAccessor::iIOSpaceAtomicAccessor;

   void _write8(u8 const*, u32 value, u32) override { note("w8", value); }
   void _write16(u16 const*, u32 value, u32) override { note("w16", value); }
   void _write32(u32 const*, u32 value, u32) override { note("w32", value); }
   u8 _read8(u8 const*, u32) override { return note("r8", 8); }
   u16 _read16(u16 const*, u32) override { return note("r16", 16); }
   u32 _read32(u32 const*, u32) override { return note("r32", 32); }

   u32 note(char const* access, u32 value)
   {
      onAccess();
      log.push_back(access + ("=" + std::to_string(value)));
      return value;
   }

   tLog log;
   std::function<void()> onAccess = [] {};
};

/// Two boards on one line: the accessors belong to the first, and the second interrupts.
class AtomicAccessors : public tBoardTest, iBusInterruptResolver {
protected:
   void SetUp() override
   {
      plug(nSim::tPciIdentity{.interruptLine = 11});
      neighbour = &nSim::pciBus().add({0, 4, 0}, {.interruptLine = 11});
      owner = open();
      // The handler is registered through the second board's device, while the tests give the
      // accessors the first board's bus.
      open(device(4))->reserveInterruptResources(0, 1, *this, nullptr);
   }

   tBusInterruptStatusCode resolveThisInterrupt() override
   {
      // Lowers the line that the access raised, so that the next access can raise it again.
      neighbour->interrupt.set(false);
      served->push_back("interrupt");
      return kBusInterruptClaimed;
   }

   /// Raises the line in every access, and logs where the handler comes in.
   void interruptDuring(auto& accessor)
   {
      served = &accessor.log;
      accessor.onAccess = [this] { neighbour->interrupt.set(true); };
   }

   nSim::tPciFunction* neighbour;
   iBus* owner;
   // Points into the accessor under test. The handler writes through it, so interruptDuring has to
   // run before the line is raised.
   tLog* served;
};

TEST_F(AtomicAccessors, EachAccessReachesItsRawFormOnce)
{
   tRawAddresses accessor{owner};
   i32 status = 0;
   accessor.write8(1, 11, 0, status);
   accessor.write16(2, 12, 0, status);
   accessor.write32(3, 13, 0, status);
   accessor.write64(4, 14, 0, status);
   EXPECT_EQ(accessor.read8(5, 0, status), 8);
   EXPECT_EQ(accessor.read16(6, 0, status), 16);
   EXPECT_EQ(accessor.read32(7, 0, status), 32u);
   // Set only now, so that the 64-bit read is the first to fail. It is logged and returns its
   // value, but leaves the status negative.
   accessor.failure = kStatusBadOffset;
   EXPECT_EQ(accessor.read64(8, 0, status), 64u);
   EXPECT_EQ(status, kStatusBadOffset);

   // Under the negative status the read answers 0 and adds no entry to the log.
   EXPECT_EQ(accessor.read32(9, 0, status), 0u);
   EXPECT_THAT(accessor.log, ElementsAre("w8@1=11", "w16@2=12", "w32@3=13", "w64@4=14", "r8@5=8", "r16@6=16",
                                         "r32@7=32", "r64@8=64"));
}

TEST_F(AtomicAccessors, ALineRaisedDuringACopyOrMoveIsServedAfterIt)
{
   tRawAddresses accessor{owner};
   interruptDuring(accessor);

   u8 local[] = {1, 2};
   // One chunk of two bytes, ended by 0. The bytes 1, 2 arrive reversed, as 2 at address 0 and 1
   // at address 1.
   u32 const chunks[] = {2, 0};
   tBusWindowReservation reservation;
   tBusMemoryReference const source{.identity = 0, .kernelAddress = reinterpret_cast<uptr>(local)};
   tBusMemoryReference const destination{.identity = 0, .kernelReservation = &reservation};
   EXPECT_EQ(STATUS_OF(accessor.copyMemory(nullptr, 0, 0, &source, 0, &destination, 0, chunks, 1, 2, *status)), 0);
   EXPECT_EQ(STATUS_OF(accessor.moveBlock(true, true, 9, source.kernelAddress, 2, 1, *status)), 0);
   // Two accesses raise the line within each operation, yet the handler comes in once, after the
   // second. The move keeps the byte order, hence 1 and then 2; its address stays at 9.
   EXPECT_THAT(accessor.log, ElementsAre("w8@0=2", "w8@1=1", "interrupt", "w8@9=1", "w8@9=2", "interrupt"));
}

TEST_F(AtomicAccessors, PointerFormsKeepTheHandlerOutToo)
{
   tRawPointers accessor{owner};
   accessor.write8(nullptr, 1, 0);
   accessor.write16(nullptr, 2, 0);
   accessor.write32(nullptr, 3, 0);
   EXPECT_EQ(accessor.read8(nullptr, 0), 8);
   EXPECT_EQ(accessor.read16(nullptr, 0), 16);
   // Armed only for the last read, so the single interrupt entry must follow r32.
   interruptDuring(accessor);
   EXPECT_EQ(accessor.read32(nullptr, 0), 32u);
   EXPECT_THAT(accessor.log, ElementsAre("w8=1", "w16=2", "w32=3", "r8=8", "r16=16", "r32=32", "interrupt"));
   // The pointer forms take no status argument; the accessor keeps the status itself.
   EXPECT_EQ(accessor._getStatus(), 0);
}

TEST_F(AtomicAccessors, DoNothingWithoutAnOwner)
{
   // Built without a bus. The raw access must not be reached, and the error goes to the caller's
   // status here but into the accessor for the pointer form below.
   tRawAddresses addresses;
   EXPECT_EQ(STATUS_OF(addresses.write8(1, 1, 0, *status)), kStatusInvalidObject);
   EXPECT_THAT(addresses.log, IsEmpty());

   tRawPointers pointers;
   EXPECT_EQ(pointers.read8(nullptr, 0), 0);
   EXPECT_EQ(pointers._getStatus(), kStatusInvalidObject);
}

} // namespace
