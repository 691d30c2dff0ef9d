#pragma once

#include <qvzor/types.h>

class iRegistryKey;

/// What an INF file says about one kind of device.
class iDevInfDevice {
public:
   virtual ~iDevInfDevice() = default;

   /// The values that the device's install section adds.
   virtual iRegistryKey const* openRegistryKey(i32* status) const = 0;
   virtual void closeRegistryKey(iRegistryKey const* key) const = 0;

   /// The hardware ID.
   virtual char const* getDeviceID(i32* status) const = 0;
   virtual char const* getDeviceName(i32* status) const = 0;
   virtual char const* getManufacturer(i32* status) const = 0;
};

/// Receives the INF device that matches a device. This base does nothing with it.
class tDevInfDeviceVisitor {
public:
   virtual ~tDevInfDeviceVisitor() = default;

   /// Runs with the collection locked, so it must not add files.
   virtual void visit(iDevInfDevice const* /*infDevice*/, i32* /*status*/) {}
};
