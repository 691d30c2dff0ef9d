// Operations on a device that the tree, the PCI scan and the bus flavours need.
#pragma once

#include <qvzor/core/tDevice.h>

constexpr bool isOneOf(tDevEnumeratedAttributes code, std::same_as<tDevEnumeratedAttributes> auto... candidates)
{
   return ((code == candidates) || ...);
}

/// A list of one entry.
template <typename T>
tSSVector<T> listOf(T const& entry)
{
   tSSVector<T> list;
   list.push_back(entry);
   return list;
}

/// True for the bus type of a serial or parallel port.
constexpr bool isPortType(tDevEnumeratedAttributes type)
{
   return isOneOf(type, kBusTypeRS232, kBusTypeRS422, kBusTypeRS423, kBusTypeRS485, kBusTypeParallel);
}

/// True for a serial or parallel port that is in the tree.
bool _isPortDeviceInTree(tDevice& device, i32* status);

/// True when the PCI function at the device's address answers with its identifiers. A simulated device always does.
bool _isPCIDevicePresent(tDevice& device);

/// Appends the product name and the serial number or signature, for a log line.
void _appendDeviceDescription(iDevice& device, tSSBasicString<char>& text);

/// Tells the operating system of a device's new resources, and returns a status.
i32 _osUpdateDeviceConfiguration(u32 osHandle, tDeviceOSDescriptor* descriptor);
