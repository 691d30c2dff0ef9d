#pragma once

#include <qvzor/vector.h>

#include "inf/iDevInfDevice.h"
#include "sync/tOpenSync.h"

class iDevice;
class tDevInfParser;
class tDevInfRecord;

/// What the module keeps of its INF files, one record for each. It lives as long as the device tree. Threads only.
class tDevInfCollection {
public:
   /// Null while there is no collection.
   static tDevInfCollection* _singleton;

   explicit tDevInfCollection(i32* status);
   virtual ~tDevInfCollection();
   tDevInfCollection(tDevInfCollection const&) = delete;
   tDevInfCollection& operator=(tDevInfCollection const&) = delete;

   /// Hands the visitor the INF device whose hardware ID agrees with the device's over the greatest length; of equals,
   /// the one in the earliest file. kStatusInvalidValue when none agrees.
   virtual void matchDeviceToInf(iDevice* device, tDevInfDeviceVisitor* visitor, i32* status) const;

   /// Finishes the parser and adds its file, in place of an earlier one of that name. A failure changes nothing.
   void _addFile(tDevInfParser& parser, i32* status);

private:
   using tRecords = tSSVector<tOwned<tDevInfRecord>>;

   tOpenSync _additionsMutex;
   tOpenSync _recordsMutex;
   tRecords _records;
};

void _createDevInfCollection(i32* status);
void _destroyDevInfCollection();
