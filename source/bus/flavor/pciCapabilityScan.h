// Copies what a PCI function's capability list tells into the attributes of its device.
#pragma once

#include <qvzor/types.h>

class iBusAccessor;
class tDevice;

struct tPCICapabilityScan {
   tDevice* device = nullptr;
   iBusAccessor* config = nullptr;
   u8 headerType = 0;
   u8 capabilityPointer = 0;

   bool hasCapabilityList() const { return capabilityPointer != 0; }
};

/// Reads the header of the function behind `config`: a bus object's accessor, or a free-standing one.
tPCICapabilityScan _initPCICapabilityScan(tDevice& device, iBusAccessor& config, i32* status);

/// Sets the subsystem numbers and the PCI Express link attributes; nothing for a function without a list.
/// An unknown link speed or width gives the lowest one and kWarningUnknownEncoding. A list that loops, points into the
/// header or has an entry that runs past configuration space ends there, without an error.
void _scanPCICapabilityList(tPCICapabilityScan const& scan, i32* status);
