#include <qvzor/core/tDeviceConfiguration.h>

namespace {
constexpr u32 kAcquisitionDefaultWindow = 3;
}

bool tDeviceConfiguration::needsInitialization() const
{
   return geographicAddress.value == 1 || programZant.value == 1 || zantRetry.value != kZantRetryUnchanged ||
          discoverChannels.value == 1 || defaultWindow.value != 0;
}

void tDeviceConfiguration::applyDefaults(tDevEnumeratedAttributes configuration)
{
   if (configuration == kConfigurationNone) {
      geographicAddress.setDefault(false);
      programZant.setDefault(false);
      zantRetry.setDefault(kZantRetryUnchanged);
      discoverChannels.setDefault(false);
      defaultWindow.setDefault(0);
   } else if (configuration == kConfigurationInitialize || configuration == kConfigurationInitialize2) {
      programZant.setDefault(true);
      discoverChannels.setDefault(true);
   }
}

void tDeviceConfiguration::applyClassDefaults(tDevEnumeratedAttributes deviceClass)
{
   switch (deviceClass) {
   case kDeviceClassDAQ:
   case kDeviceClassPwog:
      geographicAddress.setDefault(true);
      programZant.setDefault(true);
      defaultWindow.setDefault(kAcquisitionDefaultWindow);
      break;
   case kDeviceClassVXI: programZant.setDefault(true); break;
   case kDeviceClassGPIB: zantStopAbortBugfix.setDefault(false); break;
   case kDeviceClassLrem: break;
   default: return;
   }
   discoverChannels.setDefault(true);
}
