#include "inf/tDevInfDeviceTranslator.h"

#include <qvzor/core/tDevice.h>
#include <qvzor/status.h>

#include "inf/tDevInfCollection.h"
#include "registry/iRegistryKey.h"

#include <optional>

namespace {

constexpr u32 kOldBusTypeUnknown = 1;

/// How a value becomes a setting.
enum class tReading { kNumber, kFlag, kPresence };

struct tSettingRow {
   char const* name;
   tDeviceConfiguration::tSetting tDeviceConfiguration::*setting;
   tReading reading;
};

using tConfig = tDeviceConfiguration;

constexpr tSettingRow kSettings[] = {
   {tConfig::kINFStringGeographicAddress, &tConfig::geographicAddress, tReading::kFlag},
   {tConfig::kINFStringZANTRetry, &tConfig::zantRetry, tReading::kNumber},
   {tConfig::kINFStringZANTRetryLimitToSMP, &tConfig::zantRetryLimitToSMP, tReading::kPresence},
   {tConfig::kINFStringZANTStopAbortBugfix, &tConfig::zantStopAbortBugfix, tReading::kFlag},
   {tConfig::kINFStringZANTNFFTripPointBugfix, &tConfig::zantNFFTripPointBugfix, tReading::kFlag},
};

/// A value of the wrong type counts as absent.
std::optional<u32> read(iRegistryKey const& key, char const* name)
{
   tStatus status;
   u32 const value = key.getValueAsU32(name, status);
   return status.succeeded() ? std::optional{value} : std::nullopt;
}

tDevEnumeratedAttributes readCode(iRegistryKey const& key, char const* name)
{
   return tDevEnumeratedAttributes(read(key, name).value_or(kCodeUnknown));
}

bool readFlag(iRegistryKey const& key, char const* name) { return read(key, name).value_or(0) != 0; }

void translateIdentity(iDevice& device, iRegistryKey const& key, i32* status)
{
   device.set(kDevProductNumber, read(key, "ProductNumber").value_or(device.get(kDevProductNumber)), status);

   if (u32 const oldBusType = readCode(key, "BusType"); oldBusType != kCodeUnknown) {
      tDevEnumeratedAttributes const busType = tDevice::translateOldBusTypeToNewBusType(oldBusType, status);
      if (busType != kCodeUnknown) device.set(kDevBusType, busType, status);
   }

   device.set(kDevClass, readCode(key, "DeviceClass"), status);
   u32 const oldBridgeType = read(key, "BridgeType").value_or(kOldBusTypeUnknown);
   device.set(kDevBridgeType, tDevice::translateOldBusTypeToNewBusType(oldBridgeType, status), status);
   device.set(kDevHostVariant, readCode(key, "HostVariant"), status);
}

void nameIfUnknown(iDevice& device, tDevAttributeString index, char const* name, tStatus& status)
{
   tSSString text;
   device.getString(index, text, status);
   if (!name || text != kDevStringUnknown) return;

   if (text.assign(name).failed()) status.set(kStatusMemoryFull);
   device.setString(index, text, status);
}

void translateSettings(tDeviceConfiguration& configuration, iRegistryKey const& key)
{
   for (auto const& [name, setting, reading] : kSettings) {
      if (std::optional<u32> const value = read(key, name)) {
         bool const on = reading == tReading::kPresence || *value != 0;
         (configuration.*setting).setByUser(reading == tReading::kNumber ? *value : u32{on});
      }
   }
}

void translateDMAFeatures(iDevice& device, iRegistryKey const& key, i32* status)
{
   using namespace nDMAFeature;

   u32 features = (device.get(kDevDMAFeatures, status) & ~(kELC | kELCCaching | kDAR)) | kEnabled;
   if (readFlag(key, "ELC")) features |= readFlag(key, "ELCCaching") ? kELC | kELCCaching : kELC;
   if (readFlag(key, "DAR")) features |= kDAR;
   device.set(kDevDMAFeatures, features, status);
}

} // namespace

void tDevInfDeviceTranslator::visit(iDevInfDevice const* infDevice, i32* callerStatus)
{
   tStatus status{callerStatus};
   iRegistryKey const* const key = infDevice->openRegistryKey(status);
   if (status.failed()) return;

   iDevice& device = _device;
   translateIdentity(device, *key, status);
   nameIfUnknown(device, kDevProductName, infDevice->getDeviceName(nullptr), status);
   nameIfUnknown(device, kDevManufacturerName, infDevice->getManufacturer(nullptr), status);

   if (device.get(kDevBusType, status) == kBusTypePCI) {
      translateSettings(_device._getConfiguration(), *key);
      translateDMAFeatures(device, *key, status);
   }
   infDevice->closeRegistryKey(key);
}

void _matchDeviceToInf(tDevice& device, i32* status)
{
   if (!tDevInfCollection::_singleton) return tStatus{status}.set(kStatusNotSupported);

   tDevInfDeviceTranslator translator{device};
   tDevInfCollection::_singleton->matchDeviceToInf(&device, &translator, status);
}
