#pragma once

#include "os/board.h"

#include <array>
#include <initializer_list>
#include <memory>

namespace nSim {

/// The places of the configuration registers that the model itself acts on.
namespace nConfig {
inline constexpr unsigned kVendor = 0x00, kDevice = 0x02, kCommand = 0x04, kStatus = 0x06, kRevision = 0x08,
                          kClass = 0x0A, kHeaderType = 0x0E, kFirstBar = 0x10, kPrimaryBus = 0x18, kSecondaryBus = 0x19,
                          kSubordinateBus = 0x1A, kSubsystemVendor = 0x2C, kSubsystemDevice = 0x2E,
                          kCapabilities = 0x34, kInterruptLine = 0x3C, kInterruptPin = 0x3D, kDeviceSpecific = 0x40;

inline constexpr std::uint32_t kDecodeIo = 0x1, kDecodeMemory = 0x2, kBusMaster = 0x4;
inline constexpr std::uint32_t kHasCapabilities = 0x10;
inline constexpr std::uint32_t kHeaderBridge = 0x01, kHeaderMultiFunction = 0x80;

/// The low bits of a base-address register.
inline constexpr std::uint32_t kBarIo = 0x1, kBar64Bit = 0x4, kBarPrefetchable = 0x8;
inline constexpr std::uint32_t kBarIoTypeBits = 0x3, kBarMemoryTypeBits = 0xF;
} // namespace nConfig

struct tPciIdentity {
   std::uint16_t vendor = 0x1234;
   std::uint16_t device = 0x5678;
   std::uint16_t subsystemVendor = 0;
   std::uint16_t subsystemDevice = 0;
   std::uint8_t revision = 0;
   std::uint8_t interruptLine = 0;
};

/// One function on the PCI bus: its configuration space, its windows and its interrupt pin. A board derives from it.
class tPciFunction {
public:
   static constexpr unsigned kConfigSize = 256, kBarCount = 6;

   /// A function without windows that has decoding and bus mastering on, as firmware leaves it.
   explicit tPciFunction(tPciIdentity const& identity = {});
   virtual ~tPciFunction() = default;

   /// Puts a window of real memory behind a base-address register, and answers its address. With `registers`,
   /// accesses go there instead. `typeBits` with `kBar64Bit` takes the next register too.
   std::uint32_t addMemoryWindow(unsigned bar, std::uint32_t size, iRegisters* registers = nullptr,
                                 std::uint32_t typeBits = 0);

   /// The same for a range of ports, which are plain storage without `registers`. Answers the first port.
   std::uint32_t addIoWindow(unsigned bar, std::uint32_t size, iRegisters* registers = nullptr);

   /// Presets a register, type bits included, that answers sizing but has nothing behind it.
   void presetBar(unsigned bar, std::uint64_t value, std::uint64_t size);

   /// Appends a capability and answers its offset. `words` follow its first 32-bit word.
   unsigned addCapability(std::uint8_t id, std::initializer_list<std::uint32_t> words = {},
                          std::uint16_t upperHalf = 0);

   /// The bytes of a plain window, of either kind, which a program may read and write at any time, as the device does.
   /// Windows and capabilities are added before the module is loaded.
   std::span<std::byte> windowBytes(unsigned bar);
   std::uint32_t windowAddress(unsigned bar) const { return _bars[bar].address; }

   /// Configuration space as the hardware sees it: without side effects, and with every bit writable.
   std::uint32_t peek(unsigned offset, unsigned size = 4) const { return loadLittleEndian(&_config[offset], size); }
   void poke(unsigned offset, unsigned size, std::uint32_t value);

   /// Configuration space as the processor sees it.
   virtual std::uint32_t readConfig(unsigned offset, unsigned size);
   virtual void writeConfig(unsigned offset, unsigned size, std::uint32_t value);

   /// Told of each access by the processor, before it takes effect. A read has no value.
   std::function<void(unsigned offset, std::optional<std::uint32_t> written)> onConfigAccess;

   /// Nothing if the port is not this function's.
   std::optional<std::uint32_t> readPort(std::uint32_t port, unsigned size);
   bool writePort(std::uint32_t port, unsigned size, std::uint32_t value);

   tInterruptPin interrupt;

private:
   struct tBar {
      std::uint32_t address = 0;
      std::unique_ptr<tMemoryWindow> memory;
      std::vector<std::byte> ports;
      iRegisters* portRegisters = nullptr;
   };

   void _allowWrites(unsigned offset, unsigned size, std::uint32_t mask);
   bool _decodes(unsigned bar, std::uint32_t commandBit) const;
   tBar* _barOfPort(std::uint32_t port, unsigned size);

   std::array<std::byte, kConfigSize> _config{};
   std::array<std::byte, kConfigSize> _writable{};
   std::array<tBar, kBarCount> _bars;
   unsigned _lastCapabilityLink = nConfig::kCapabilities;
   unsigned _nextCapability = 0x50;
};

/// A PCI-to-PCI bridge. It does not route: every function answers at its own address.
class tPciBridge : public tPciFunction {
public:
   tPciBridge(std::uint8_t primaryBus, std::uint8_t secondaryBus, tPciIdentity const& identity = {});
};

} // namespace nSim
