/*
 * Keeps the machine's functions in a map that owns them and in a flat table by address, which
 * serves `find`. A change updates the table first and only then lets the map destroy a function,
 * so the table does not point at a destroyed one. Port accesses are offered to the functions in
 * address order until one takes them.
 */
#include "hardware/tPciBus.h"

#include "os/tAddressRange.h"

namespace nSim {
namespace {

constexpr std::uint32_t kFirstPort = 0x1000;
constexpr std::uint32_t kClassHostBridge = 0x0600;
constexpr tPciIdentity kHostBridge{.vendor = 0x5A10, .device = 0x0001};

} // namespace

tPciBus& pciBus()
{
   // Never destroyed: a module that is unloaded at the program's end still reaches its hardware.
   static auto* const bus = new tPciBus;
   return *bus;
}

void tPciBus::reset()
{
   for (auto const& function : _functions) _byAddress[function.first] = nullptr;
   _functions.clear();
   _nextPort = kFirstPort;
   add({0, 0, 0}, kHostBridge).poke(nConfig::kClass, 2, kClassHostBridge);
}

void tPciBus::remove(tPciAddress address)
{
   tHardwareScope const scope;
   _byAddress[address.index()] = nullptr;
   _functions.erase(address.index());
}

std::uint32_t tPciBus::assignPorts(std::uint32_t count)
{
   // Ports are handed out upwards and come back only with `reset`, not when a function is removed.
   std::uint32_t const first = roundUp(_nextPort, count);
   _nextPort = first + count;
   return first;
}

std::uint32_t tPciBus::readPort(std::uint32_t port, unsigned size)
{
   for (auto const& function : _functions) {
      if (auto const value = function.second->readPort(port, size)) return *value;
   }
   // A port that no function claims reads as ones: 0xFFFF for two bytes.
   return allOnes(size);
}

void tPciBus::writePort(std::uint32_t port, unsigned size, std::uint32_t value)
{
   for (auto const& function : _functions) {
      if (function.second->writePort(port, size, value)) return;
   }
}

tPciFunction& tPciBus::_plug(tPciAddress address, std::unique_ptr<tPciFunction> function)
{
   tPciFunction& plugged = *(_byAddress[address.index()] = function.get());
   _functions[address.index()] = std::move(function);

   // Runs after every addition, so function 0 may also come after the others. While a device has
   // no function 0, nothing is marked.
   tPciFunction* const first = find({address.bus, address.device, 0});
   for (int other = 1; first && other < tPciAddress::kFunctions; ++other) {
      if (!find({address.bus, address.device, other})) continue;
      first->poke(nConfig::kHeaderType, 1, first->peek(nConfig::kHeaderType, 1) | nConfig::kHeaderMultiFunction);
   }
   return plugged;
}

} // namespace nSim
