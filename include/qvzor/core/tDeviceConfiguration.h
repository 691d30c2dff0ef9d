#pragma once

#include <qvzor/deviceAttributes.h>

/// How the module sets up the maker's chips on one device. An INF file has the last word on each setting.
struct tDeviceConfiguration {
   static constexpr u32 kSourceDefault = 0x0DEFA017;
   static constexpr u32 kSourceUser = fourCC("user");

   struct tSetting {
      u32 source = kSourceDefault;
      u32 value = 0;

      /// Changes the value unless an INF file has set it.
      void setDefault(u32 newValue)
      {
         if (source == kSourceDefault) value = newValue;
      }

      void setByUser(u32 newValue) { *this = {kSourceUser, newValue}; }
   };

   tSetting geographicAddress;                       ///< Read the slot and serial number from the firmware.
   tSetting programZant;                             ///< Program the DMA controller for the device's class.
   tSetting zantRetry{.value = kZantRetryUnchanged}; ///< The value for its retry register.
   tSetting zantRetryLimitToSMP;                     ///< Write that only where several processors are active.
   tSetting discoverChannels;                        ///< Discover its DMA channels.
   tSetting defaultWindow;                           ///< The default window, counted from 1; 0 for none.
   tSetting zantStopAbortBugfix{.value = 1};
   tSetting zantNFFTripPointBugfix;

   /// The names of the settings in an INF file.
   static constexpr char const* kINFStringGeographicAddress = "GeographicAddressInHardware";
   static constexpr char const* kINFStringZANTRetry = "ZANTRetry";
   static constexpr char const* kINFStringZANTRetryLimitToSMP = "ZANTRetrySMP";
   static constexpr char const* kINFStringZANTStopAbortBugfix = "ZANTStopAbortTimer";
   static constexpr char const* kINFStringZANTNFFTripPointBugfix = "ZANTFIFONotFullTripPointBugfix";

   /// Whether any setting asks the module to touch the chips.
   bool needsInitialization() const;

   /// Gives the settings that an INF file has not set the defaults of a kConfiguration... code or of a device class.
   /// Other codes change nothing.
   void applyDefaults(tDevEnumeratedAttributes configuration);
   void applyClassDefaults(tDevEnumeratedAttributes deviceClass);
};
