#pragma once

#include "hardware/tPciFunction.h"

namespace nSim {

struct tPciAddress {
   static constexpr int kBuses = 256, kDevices = 32, kFunctions = 8;

   int bus = 0;
   int device = 0;
   int function = 0;

   bool valid() const
   {
      return unsigned(bus) < kBuses && unsigned(device) < kDevices && unsigned(function) < kFunctions;
   }
   int index() const { return (bus * kDevices + device) * kFunctions + function; }
};

/// All the machine's PCI functions. After a reset it holds only a host bridge, at 0:0.0.
///
/// A program builds the bus from a task after `resetMachine` and before it loads the module, which scans it once, at
/// its start, and so never sees a function added later. `remove` may come at any time, as when a person pulls a board.
class tPciBus {
public:
   tPciBus() { reset(); }
   void reset();

   /// Builds a function in place of whatever is at the address: `pciBus().add<tPciBridge>({0, 2, 0}, 0, 1)`.
   /// Function 0 of a device that has others is marked as a multi-function device.
   template <typename tFunction = tPciFunction, typename... tArguments>
   tFunction& add(tPciAddress address, tArguments&&... arguments)
   {
      return static_cast<tFunction&>(
         _plug(address, std::make_unique<tFunction>(std::forward<tArguments>(arguments)...)));
   }

   tPciFunction& add(tPciAddress address, tPciIdentity const& identity) { return add<tPciFunction>(address, identity); }

   /// Pulls a function out. Its configuration space and its windows then read all ones.
   void remove(tPciAddress address);

   tPciFunction* find(tPciAddress address) const { return _byAddress[address.index()]; }

   std::uint32_t assignPorts(std::uint32_t count);
   std::uint32_t readPort(std::uint32_t port, unsigned size);
   void writePort(std::uint32_t port, unsigned size, std::uint32_t value);

private:
   tPciFunction& _plug(tPciAddress address, std::unique_ptr<tPciFunction> function);

   std::map<int, std::unique_ptr<tPciFunction>> _functions;
   std::array<tPciFunction*, tPciAddress::kBuses * tPciAddress::kDevices * tPciAddress::kFunctions> _byAddress{};
   std::uint32_t _nextPort = 0;
};

tPciBus& pciBus();

} // namespace nSim
