#pragma once

#include <qvzor/string.h>

class iDevice;

/// The text by which INF files name a device, such as "PCI\VEN_1234&DEV_5678&SUBSYS_00011234". It is empty for a bus
/// type that has none.
void _buildHardwareId(iDevice& device, tSSString& text, i32* status);
