#include "inf/tDevInfRecord.h"

#include <qvzor/text.h>

namespace {

constexpr char kManufacturerSection[] = "Manufacturer";
constexpr char kAddRegDirective[] = "AddReg";

/// The right items of a model section's entry.
enum tModelItem : u32 { kInstallSection, kHardwareId };

} // namespace

/// Follows a document from its manufacturers to their models, install sections and AddReg sections.
class tDevInfRecord::tReader {
public:
   tReader(tDevInfRecord& record, tDevInfDocument const& document, tStatus& status)
      : _record{record}, _document{document}, _status{status}
   {}

   void readManufacturers()
   {
      tDevInfSection const* const manufacturers = _document.findSection(kManufacturerSection);
      if (!manufacturers) return _status.set(kStatusSyntax);

      _forEachDirective(*manufacturers, [this](char const* manufacturer, tItems const& items) {
         if (auto const* const models = _document.findSection(items.empty() ? manufacturer : items.front()))
            _readModels(*models, manufacturer);
      });
   }

private:
   using tItems = tSSVector<char const*>;

   /// An AddReg section that has been read. The key is null if the section is spoilt.
   struct tKnownKey {
      tDevInfAddRegKey const* key;
   };

   /// Visits the entries that have one left item, until the first error.
   template <typename tVisit>
   void _forEachDirective(tDevInfSection const& section, tVisit visit)
   {
      for (tDevInfEntry const* entry : section.entries) {
         if (_status.failed()) return;
         if (entry->left.size() == 1) visit(entry->left.front(), entry->right);
      }
   }

   void _readModels(tDevInfSection const& models, char const* manufacturer)
   {
      _forEachDirective(models, [&](char const* description, tItems const& items) {
         if (items.size() <= kHardwareId || *items[kHardwareId] == '\0') return;

         tDevInfSection const* const install = _document.findSection(items[kInstallSection]);
         if (!install) return _status.set(kWarningSyntax);

         tOwned<tDevInfDevice> device = _createDevInfDevice(items[kHardwareId], description, manufacturer, _status);
         if (device) _readInstallSection(*install, *device);
         if (_status.succeeded() && !_record._devices.push_back({std::move(device), _record._devices.size()}))
            _status.set(kStatusMemoryFull);
      });
   }

   void _readInstallSection(tDevInfSection const& install, tDevInfDevice& device)
   {
      _forEachDirective(install, [&](char const* directive, tItems const& sectionNames) {
         if (zorStriCmp(directive, kAddRegDirective) != 0) return;

         for (char const* sectionName : sectionNames) {
            if (tDevInfAddRegKey const* const key = _getKey(sectionName))
               device.addKey(*key, _status);
            else
               _status.set(kWarningSyntax);
         }
      });
   }

   /// Each section is read once, and its key shared by all devices that name it.
   tDevInfAddRegKey const* _getKey(char const* sectionName)
   {
      if (tKnownKey const* const known = _knownKeys.find(sectionName)) return known->key;

      tDevInfSection const* const section = _document.findSection(sectionName);
      if (!section || _status.failed()) return nullptr;

      tDevInfAddRegKey const* const key = _createKey(*section);
      _knownKeys.add(sectionName, _scratch.create<tKnownKey>(_status, key), _status);
      return key;
   }

   /// A mistake in the section costs only the key, but a lack of memory ends the record.
   tDevInfAddRegKey const* _createKey(tDevInfSection const& section)
   {
      tStatus keyStatus;
      tOwned<tDevInfAddRegKey> key{new tDevInfAddRegKey{section, keyStatus}};
      if (keyStatus.code() == kStatusSyntax) return nullptr;

      if (!key || keyStatus.failed() || !_record._addRegKeys.push_back(std::move(key)))
         return _status.set(kStatusMemoryFull, nullptr);
      return _record._addRegKeys.back().get();
   }

   tDevInfRecord& _record;
   tDevInfDocument const& _document;
   tStatus& _status;
   tDevInfArena _scratch;
   tDevInfIndex<tKnownKey> _knownKeys{_scratch};
};

tDevInfRecord::tDevInfRecord(char const* fileName, tDevInfDocument const& document, i32* callerStatus)
{
   tStatus status{callerStatus};
   if (_addRegKeys.failed() || _devices.failed()) status.set(kStatusMemoryFull);
   if (zorStrLen(fileName) > kLongestName) status.set(kStatusInvalidObject);
   if (status.failed()) return;

   zorStrCpy(_name, fileName, sizeof _name);
   tReader{*this, document, status}.readManufacturers();

   std::ranges::sort(_devices, [](tModel const& a, tModel const& b) {
      i32 const order = zorStriCmp(a.device->getDeviceID(), b.device->getDeviceID());
      return order != 0 ? order > 0 : a.positionInFile > b.positionInFile;
   });
}

u32 tDevInfRecord::_findBestDevice(char const* hardwareId, iDevInfDevice const*& device, i32* status) const
{
   device = nullptr;
   if (tStatus{status}.failed()) return 0;

   u32 const wholeLength = zorStrLen(hardwareId);
   u32 bestLength = 0;
   for (tModel const& model : _devices) {
      if (bestLength == wholeLength) break;

      char const* const candidate = model.device->getDeviceID();
      u32 const length = std::min(wholeLength, zorStrLen(candidate));
      if (length > bestLength && zorStrniCmp(candidate, hardwareId, length) == 0) {
         device = model.device.get();
         bestLength = length;
      }
   }
   return bestLength;
}
