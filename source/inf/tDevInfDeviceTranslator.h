#pragma once

#include "inf/iDevInfDevice.h"

class tDevice;

/// Copies what an INF file says about a device into the device's attributes and configuration.
class tDevInfDeviceTranslator : public tDevInfDeviceVisitor {
public:
   explicit tDevInfDeviceTranslator(tDevice& device) : _device{device} {}

   void visit(iDevInfDevice const* infDevice, i32* status) override;

private:
   tDevice& _device;
};

/// Finds the device in the INF files and translates what they say. kStatusInvalidValue when no file describes it,
/// kStatusNotSupported when there is no collection.
void _matchDeviceToInf(tDevice& device, i32* status);
