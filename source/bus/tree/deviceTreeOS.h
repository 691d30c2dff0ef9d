// What the device tree asks of the operating system's layer, beside its own members whose names end in OS.
#pragma once

#include <qvzor/deviceTree.h>

struct tDeviceOSDescriptor;

/// Appends the types of the platform's host buses.
void getSupportedHostBuses(iDeviceTree& tree, tSSVector<tDevEnumeratedAttributes>& types, i32* status);

inline constexpr u32 kOSQueryAllDevices = 18;

// These three return a status.

/// Counts the devices that the operating system knows or, given an array, stores their handles.
i32 _osQueryDevices(u32 query, u32 argument, u32& count, u32* osHandles);

i32 _osGetDeviceDescriptor(u32 osHandle, tDeviceOSDescriptor& descriptor);
i32 _osGetDeviceObject(u32 osHandle, u32& object);
