/*
 * Checks the accessors for memory, I/O, configuration and simulated space against a simulated
 * board. The tests write through an accessor and look at the board's bytes, or set the board and
 * read through the accessor, so byte order and width are checked apart from the accessor's own
 * view. The rest concerns errors: which accesses are refused, whether the platform was called at
 * all, and which code survives when the caller's status already held one.
 */
#include "bus/accessor/tBusAccessorSimulated.h"
#include "bus/vxworks/tConfigSpaceAccessorPCIVxWorks.h"
#include "bus/vxworks/tIOSpaceAccessorVxWorks.h"
#include "bus/vxworks/tMemorySpaceAccessorVxWorks.h"
#include "support/statusOf.h"
#include "support/tBoardTest.h"

#include <gmock/gmock.h>

using testing::ElementsAre;

namespace {

class SpaceAccessors : public tBoardTest {
protected:
   // Eight bytes, one more than the tests write, so that an access running past its width would
   // show in the last.
   std::span<u8> bytesOf(unsigned bar) { return {reinterpret_cast<u8*>(board.windowBytes(bar).data()), 8}; }

   nSim::tPciFunction& board = plug();
   tConfigSpaceAccessorPCIVxWorks config{nullptr, 0, kSocket, 0};
};

TEST_F(SpaceAccessors, RegistersAreLittleEndianAndSimulatedWindowsBigEndian)
{
   u32 const window = board.addMemoryWindow(0, 0x1000);
   u32 const ports = board.addIoWindow(1, 0x100);
   tMemorySpaceAccessorVxWorks memory;
   tIOSpaceAccessorVxWorks io;
   tBusAccessorSimulated simulated;

   struct tCase {
      iBusAccessor& accessor;
      unsigned bar;
      u32 base;
      std::vector<u8> bytes;
   };
   // The simulated accessor uses the same window as the memory accessor, and its writes replace
   // all seven bytes the first row left there.
   for (tCase const& test : {tCase{memory, 0, window, {0x78, 0x56, 0x34, 0x12, 0xCD, 0xAB, 0xEF, 0}},
                             {io, 1, ports, {0x78, 0x56, 0x34, 0x12, 0xCD, 0xAB, 0xEF, 0}},
                             {simulated, 0, window, {0x12, 0x34, 0x56, 0x78, 0xAB, 0xCD, 0xEF, 0}}}) {
      // An earlier error does not keep an access from being made.
      i32 result = kStatusInvalidParameter;
      // The values are wider than the access. Only the low part may be stored, EF here and ABCD
      // below, without touching the neighbouring bytes.
      test.accessor.write8(test.base + 6, 0x11EF, 0, result);
      test.accessor.write16(test.base + 4, 0x1111ABCD, 0, result);
      test.accessor.write32(test.base, 0x12345678, 0, result);
      EXPECT_THAT(bytesOf(test.bar), testing::ElementsAreArray(test.bytes));

      EXPECT_EQ(test.accessor.read32(test.base, 0, result), 0x12345678u);
      EXPECT_EQ(test.accessor.read16(test.base + 4, 0, result), 0xABCD);
      EXPECT_EQ(test.accessor.read8(test.base + 6, 0, result), 0xEF);
      EXPECT_EQ(test.accessor.read64(test.base, 0, result), 0u);
      // The 64-bit read is not supported, but its code must not replace the error that was there
      // before.
      EXPECT_EQ(result, kStatusInvalidParameter);

      EXPECT_EQ(STATUS_OF(test.accessor.read64(test.base, 0, *status)), kStatusNotSupported);
      EXPECT_EQ(STATUS_OF(test.accessor.write64(test.base, 0, 0, *status)), kStatusNotSupported);

      // An address beyond 32 bits is none of the space's, though its low word is.
      u64 const beyond{1, test.base};
      EXPECT_EQ(STATUS_OF(test.accessor.write8(beyond, 0, 0, *status)), kStatusBadOffset);
      EXPECT_EQ(STATUS_OF(test.accessor.write16(beyond, 0, 0, *status)), kStatusBadOffset);
      EXPECT_EQ(STATUS_OF(test.accessor.write32(beyond, 0, 0, *status)), kStatusBadOffset);
      // The inner check looks at the value answered, the outer one at the status the same call
      // leaves.
      EXPECT_EQ(STATUS_OF(EXPECT_EQ(test.accessor.read8(beyond, 0, *status), 0)), kStatusBadOffset);
      EXPECT_EQ(STATUS_OF(EXPECT_EQ(test.accessor.read16(beyond, 0, *status), 0)), kStatusBadOffset);
      // Unlike the unsupported read above, a bad offset does replace the caller's earlier error.
      EXPECT_EQ(statusOf([&](i32* earlier) { EXPECT_EQ(test.accessor.read32(beyond, 0, *earlier), 0u); },
                         kStatusInvalidParameter),
                kStatusBadOffset);
      EXPECT_THAT(bytesOf(test.bar), testing::ElementsAreArray(test.bytes));
   }
}

TEST_F(SpaceAccessors, ConfigurationSpaceRefusesOffsetsOutsideOrMisaligned)
{
   board.poke(0xFC, 4, 0xA1B2C3D4);
   i32 result = 0;
   // 0xFC is the last offset that holds four bytes. Stored little-endian as D4 C3 B2 A1, the upper
   // half at 0xFE reads as 0xA1B2 and the last byte as 0xA1.
   EXPECT_EQ(config.read32(0xFC, 0, result), 0xA1B2C3D4);
   EXPECT_EQ(config.read16(0xFE, 0, result), 0xA1B2);
   EXPECT_EQ(config.read8(0xFF, 0, result), 0xA1);
   EXPECT_EQ(result, 0);

   // Counted after the good reads, so that the comparison at the end proves the refused accesses
   // never called the platform.
   auto const calls = nSim::callCount(nSim::kAnyConfigAccess);
   EXPECT_EQ(STATUS_OF(config.read32(0xFE, 0, *status)), kStatusBadOffset);
   EXPECT_EQ(STATUS_OF(config.read8(0x100, 0, *status)), kStatusBadOffset);
   EXPECT_EQ(STATUS_OF(config.write16(0x41, 1, 0, *status)), kStatusBadOffset);
   EXPECT_EQ(STATUS_OF(config.write32(0x100, 1, 0, *status)), kStatusBadOffset);
   // The low word is a valid offset; the high word of 1 alone must cause the refusal.
   EXPECT_EQ(STATUS_OF(config.read32(u64{1, 0xFC}, 0, *status)), kStatusBadOffset);
   EXPECT_EQ(statusOf([&](i32* earlier) { config.read16(0xFF, 0, *earlier); }, kStatusOSError), kStatusBadOffset);
   EXPECT_EQ(nSim::callCount(nSim::kAnyConfigAccess), calls);
}

TEST_F(SpaceAccessors, ConfigurationSpaceReportsAFailureOfThePlatform)
{
   nSim::failCall(nSim::kAnyConfigAccess, 1, nSim::tRepeat::kFromThenOn);
   // A platform failure replaces success and a warning, but not an error the caller already had.
   // The value read is 0 in all three cases.
   for (auto [before, after] : {std::pair{0, kStatusOSError},
                                {kWarningUnknownAttribute, kStatusOSError},
                                {kStatusInvalidParameter, kStatusInvalidParameter}}) {
      i32 result = before;
      EXPECT_EQ(config.read32(u64{0}, 0, result), 0u);
      EXPECT_EQ(result, after);
   }
   EXPECT_EQ(STATUS_OF(config.write8(0x40, 1, 0, *status)), kStatusOSError);
}

TEST_F(SpaceAccessors, PointerFormsKeepTheirErrorInTheAccessor)
{
   // The pointer's value is the offset. Writing the low half 0x1234 at 0x42 fills the upper half
   // of the register at 0x40, which then reads 0x12340000.
   config.write16(reinterpret_cast<u16 const*>(0x42), 0xFFFF1234, 0);
   EXPECT_EQ(board.peek(0x40), 0x12340000u);
   EXPECT_EQ(config._getStatus(), 0);

   config.read32(reinterpret_cast<u32 const*>(0x100), 0);
   // A later access that works still returns its value, but does not clear the error kept from the
   // one before.
   EXPECT_EQ(config.read8(reinterpret_cast<u8 const*>(0x43), 0), 0x12);
   EXPECT_EQ(config._getStatus(), kStatusBadOffset);
}

} // namespace
