// Boards with a DMA-controller chip, as the module must find them.
#pragma once

#include "hardware/tDmaBoard.h"
#include "hardware/tPciBus.h"
#include "support/tMachine.h"

#include <qvzor/bus.h>
#include <qvzor/deviceTree.h>

#include <cstdio>
#include <map>

using tInfValues = std::map<std::string, u32>;

/// Describes the default board as a data-acquisition device, with these further values: `{{"ELC", 1}}`.
inline void writeDmaBoardInf(tMachine& machine, tInfValues values = {})
{
   values.emplace("DeviceClass", fourCC(" daq"));
   std::string text = "[Manufacturer]\nMaker = Models\n[Models]\nBoard = Install, PCI\\VEN_5A4F&DEV_2001\n"
                      "[Install]\nAddReg = Values\n[Values]\n";
   for (auto const& [name, value] : values) {
      char bytes[16];
      std::snprintf(bytes, sizeof bytes, "%02X,%02X,%02X,%02X", u8(value), u8(value >> 8), u8(value >> 16),
                    u8(value >> 24));
      text += "HKR,," + name + ",0x10001," + bytes + "\n";
   }
   machine.writeFile("KELDA/System/inf/board.inf", text);
}

/// Null when the tree has no such function.
inline iDevice* deviceAt(nSim::tPciAddress address)
{
   for (iDevice* const device :
        iDeviceTree::getDeviceTree()->findDeviceObjects(iDeviceTree::kFindDescendants, nullptr, nullptr, nullptr)) {
      if (device->get(kDevBusType) == kBusTypePCI && device->get(kDevBusNumber) == u32(address.bus) &&
          device->get(kDevSocketNumber) == u32(address.device) &&
          device->get(kDevFunctionNumber) == u32(address.function))
         return device;
   }
   return nullptr;
}
