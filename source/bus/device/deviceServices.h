// Operations on a device that the tree, the PCI scan and the bus flavours need.
#pragma once

#include <qvzor/core/tDevice.h>

/// True for a serial or parallel port that is in the tree.
bool _isPortDeviceInTree(tDevice& device, i32* status);

/// True when the PCI function at the device's address answers with its identifiers. A simulated device always does.
bool _isPCIDevicePresent(tDevice& device);

/// Appends the product name and the serial number or signature, for a log line.
void _appendDeviceDescription(iDevice& device, tSSBasicString<char>& text);

/// The stream factory for a device of any bus type on this platform; null with a negative status.
nQVTOLV100::iStreamFactory* _createUnsupportedStreamFactory(i32* status);
