#pragma once

#include "inf/tDevInfAddRegKey.h"
#include "inf/tDevInfDevice.h"

/// What the module keeps of one INF file: the devices that it describes, and their registry values.
class tDevInfRecord {
public:
   static constexpr u32 kLongestName = 63;

   /// kStatusInvalidObject for a name that is too long, kStatusSyntax without a section "Manufacturer". A device whose
   /// install section is missing, or a key that is spoilt, is left out with kWarningSyntax.
   tDevInfRecord(char const* fileName, tDevInfDocument const& document, i32* status);

   char const* name() const { return _name; }

   /// Finds the device whose hardware ID begins `hardwareId`, or begins with it, over the greatest length, and returns
   /// that length; 0 and no device if there is none.
   u32 _findBestDevice(char const* hardwareId, iDevInfDevice const*& device, i32* status) const;

private:
   class tReader;

   struct tModel {
      tOwned<tDevInfDevice> device;
      u32 positionInFile;
   };

   char _name[kLongestName + 1] = {};
   tSSVector<tOwned<tDevInfAddRegKey>> _addRegKeys;
   tSSVector<tModel> _devices; ///< In descending order of hardware ID, the later of equals first.
};
