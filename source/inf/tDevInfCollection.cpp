#include "inf/tDevInfCollection.h"

#include <qvzor/text.h>

#include "inf/hardwareId.h"
#include "inf/tDevInfParser.h"
#include "inf/tDevInfRecord.h"

namespace {

alignas(tDevInfCollection) std::byte _tDevInfCollectionSingletonBuffer[sizeof(tDevInfCollection)];

} // namespace

tDevInfCollection* tDevInfCollection::_singleton = nullptr;

tDevInfCollection::tDevInfCollection(i32* status)
   : _additionsMutex{{.species = iSync::kMutex}, status}, _recordsMutex{{.species = iSync::kMutex}, status}
{
   if (_records.failed()) tStatus{status}.set(kStatusMemoryFull);
}

tDevInfCollection::~tDevInfCollection() = default;

void tDevInfCollection::matchDeviceToInf(iDevice* device, tDevInfDeviceVisitor* visitor, i32* callerStatus) const
{
   tStatus status{callerStatus};
   tSSString hardwareId;
   _buildHardwareId(*device, hardwareId, status);
   if (status.failed()) return;

   tScopedLock held{_recordsMutex};
   iDevInfDevice const* best = nullptr;
   u32 bestLength = 0;
   for (auto const& record : _records) {
      if (bestLength == hardwareId.length()) break;

      iDevInfDevice const* candidate;
      u32 const length = record->_findBestDevice(hardwareId.c_str(), candidate, status);
      if (length > bestLength) {
         best = candidate;
         bestLength = length;
      }
   }

   if (!best) return status.set(kStatusInvalidValue);
   if (visitor) visitor->visit(best, status);
}

void tDevInfCollection::_addFile(tDevInfParser& parser, i32* callerStatus)
{
   tStatus status{callerStatus};
   tDevInfDocument const& document = parser.finish(status);
   if (status.failed()) return;

   tOwned<tDevInfRecord> added{new tDevInfRecord{parser.fileName(), document, status}};
   if (!added) status.set(kStatusMemoryFull);
   if (status.failed()) return;

   // A new list, because one that once failed to grow would refuse every later file. The old list takes the replaced
   // record with it, after matching has been let in again.
   tScopedLock adding{_additionsMutex};
   tRecords records{_records.size() + 1};
   if (records.failed()) return status.set(kStatusMemoryFull);

   tScopedLock held{_recordsMutex};
   for (auto& record : _records)
      if (zorStriCmp(record->name(), added->name()) != 0) records.push_back(std::move(record));
   records.push_back(std::move(added));
   _records.swap(records);
}

void _createDevInfCollection(i32* callerStatus)
{
   tStatus status{callerStatus};
   if (status.failed()) return;

   tDevInfCollection::_singleton = new (_tDevInfCollectionSingletonBuffer) tDevInfCollection{status};
   if (status.failed()) _destroyDevInfCollection();
}

void _destroyDevInfCollection()
{
   if (tDevInfCollection::_singleton) std::destroy_at(tDevInfCollection::_singleton);
   tDevInfCollection::_singleton = nullptr;
}
