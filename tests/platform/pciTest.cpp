// The PCI model, against the rules of the PCI standard.
#include "hardware/tPciBus.h"
#include "support/tModuleTest.h"

#include <vx/io.h>
#include <vx/pci.h>

namespace {

using namespace nSim;
using namespace nVx;

class PciModel : public tDetachedTest {
protected:
   // Returns what the register holds after the write rather than the value sent, so read-only and
   // masked bits show up.
   static std::uint32_t writeAndRead(int offset, std::uint32_t value)
   {
      pciConfigOutLong(0, 3, 0, offset, value);
      pciConfigInLong(0, 3, 0, offset, &value);
      return value;
   }

   tPciFunction& card = pciBus().add({0, 3, 0}, {.vendor = 0x1234, .device = 0x5678});
};

TEST_F(PciModel, KeepsIdentifiersAndAnswersSizingByMask)
{
   card.addMemoryWindow(0, 0x10000);
   card.addIoWindow(1, 0x100);
   card.addMemoryWindow(2, 0x100000, nullptr, nConfig::kBar64Bit | nConfig::kBarPrefetchable);

   // All ones written to a base address register read back as the size mask plus type flags: the
   // 0x100 byte I/O window gives 0xFFFFFF00 | 1. The 64-bit window at 0x18 also takes 0x1C for its
   // upper half, and 0x20, without a window, stays 0.
   for (auto const& [offset, expected] : {std::pair{0x00, 0x56781234u},
                                          {0x10, 0xFFFF0000},
                                          {0x14, 0xFFFFFF01},
                                          {0x18, 0xFFF0000C},
                                          {0x1C, 0xFFFFFFFF},
                                          {0x20, 0}}) {
      EXPECT_EQ(writeAndRead(offset, 0xFFFFFFFF), expected) << "offset " << offset;
   }
}

TEST_F(PciModel, CommandBitsGateLittleEndianWindows)
{
   std::uint32_t const memory = card.addMemoryWindow(0, 0x1000), port = card.addIoWindow(1, 0x20);
   registerWrite32(memory, 0x12345678);
   sysOutWord(port + 2, 0xBEEF);
   EXPECT_EQ(card.windowBytes(0)[0], std::byte{0x78});

   // With I/O decoding alone switched on, reads of the memory window give all ones. The word
   // 0xBEEF lies low byte first, so port + 3 holds 0xBE.
   writeAndRead(nConfig::kCommand, nConfig::kDecodeIo);
   EXPECT_EQ(registerRead32(memory), 0xFFFFFFFF);
   EXPECT_EQ(sysInByte(port + 3), 0xBE);

   writeAndRead(nConfig::kCommand, nConfig::kDecodeMemory);
   EXPECT_EQ(registerRead16(memory + 2), 0x1234);
   EXPECT_EQ(sysInByte(port + 3), 0xFF);
}

} // namespace
