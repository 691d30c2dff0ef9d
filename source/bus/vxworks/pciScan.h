#pragma once

#include <qvzor/types.h>

class iDeviceTree;

/// Makes a device of every PCI function that is no bridge and inserts it. The first error ends the scan, but a
/// function that merely does not answer is passed over.
void _locateAndInsertPCIDevices(iDeviceTree* tree, i32* status);
