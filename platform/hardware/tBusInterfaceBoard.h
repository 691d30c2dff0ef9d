#pragma once

#include "hardware/tPciFunction.h"

namespace nSim {

/// A PCI Express function with the maker's bus-interface chip behind base-address register 0. The chip shows a
/// store of capability records through a port, one page at a time.
class tBusInterfaceBoard : public tPciFunction, private iRegisters {
public:
   static constexpr std::uint32_t kSignature = 0x00, kVersion = 0x08, kBuild = 0x18, kState = 0x58, kPortWindow = 0xC0,
                                  kPage = 0xE0;
   static constexpr std::uint32_t kPortOffset = 0x400, kPortSize = 0x100;

   /// The place in the store at which the list of records starts.
   static constexpr std::uint32_t kList = 0x40;

   /// The store starts out with a list that holds only the serial number.
   explicit tBusInterfaceBoard(std::uint64_t serialNumber = 0x1122334455667788);

   /// One of the chip's registers, to inspect or preset.
   std::uint32_t& chipRegister(std::uint32_t offset) { return _registers.at(offset / 4); }

   /// Keeps the state register at 0 for that long from now.
   void stayBusyFor(tDuration duration) { _busyUntil = now() + duration; }

   /// Words of the store, by their address. All others read 0.
   void putWords(std::uint32_t address, std::initializer_list<std::uint32_t> words);

private:
   static constexpr std::uint32_t kWindowSize = 0x1000;

   std::uint32_t read(std::uint32_t offset, unsigned size) override;
   void write(std::uint32_t offset, unsigned size, std::uint32_t value) override;
   std::uint32_t _wordAt(std::uint32_t offset);

   std::array<std::uint32_t, kWindowSize / 4> _registers{};
   std::map<std::uint32_t, std::uint32_t> _store;
   tDuration _busyUntil{};
};

} // namespace nSim
