#pragma once

#include "inf/iDevInfDevice.h"
#include "registry/tRegistryKey.h"

/// One line of a model section. Its three texts follow it in the same block.
class tDevInfDevice final : public iDevInfDevice {
public:
   iRegistryKey const* openRegistryKey(i32* status) const override;
   void closeRegistryKey(iRegistryKey const* /*key*/) const override {}
   char const* getDeviceID(i32* /*status*/ = nullptr) const override { return _hardwareId; }
   char const* getDeviceName(i32* /*status*/) const override { return _description; }
   char const* getManufacturer(i32* /*status*/) const override { return _manufacturer; }

   /// The key is searched after those added before it.
   void addKey(tRegistryKey const& key, i32* status) { _key.addKey(&key, status); }

private:
   friend tOwned<tDevInfDevice> _createDevInfDevice(char const*, char const*, char const*, i32*);

   tDevInfDevice(char const* hardwareId, char const* description, char const* manufacturer, i32* status)
      : _hardwareId{hardwareId}, _description{description}, _manufacturer{manufacturer}, _key{status}
   {}

   char const* _hardwareId;
   char const* _description;
   char const* _manufacturer;
   tRegistryKeyCollection _key;
};

/// Copies the texts. Null with kStatusMemoryFull when memory runs out.
tOwned<tDevInfDevice> _createDevInfDevice(char const* hardwareId, char const* description, char const* manufacturer,
                                          i32* status);
