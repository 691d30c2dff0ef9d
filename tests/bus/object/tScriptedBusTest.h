// A kind of bus whose flavour, accessor and DMA channels do what a test tells them and note what they are asked.
#pragma once

#include "bus/tAtomicCall.h"
#include "support/tModuleTest.h"
#include "support/tSimulatedDevice.h"

#include <qvzor/core/tBusFlavor.h>
#include <qvzor/core/tBusManager.h>
#include <qvzor/core/tBusShell.h>
#include <qvzor/core/tDMAChannel.h>

#include <gmock/gmock.h>

#include <deque>

// What the scripted classes and a test share through gScript. A test sets the members down to
// reset; the classes fill events and liveChannels.
struct tScript {
   enum class tCombining { kRefused, kAsFirst, kAsNewChannel };

   std::deque<u32> reads;  ///< what the next reads answer; then 0
   u32 badOffset = 0xFFFF; ///< an access there reports kStatusHardwareFault
   // Merged into what the base flavour's activation returns, so a negative value makes the
   // construction of the bus object fail.
   i32 activation = 0;
   bool hasAccessor = true;
   bool sharesChannels = false;
   // Decides what a pair of channels becomes: nothing, the first channel's own object, or a new
   // one named "cc".
   tCombining combining = tCombining::kAsNewChannel;
   i32 reset = 0;

   std::vector<std::string> events;
   // Raised by a channel's constructor and lowered by its destructor, so it also counts channels
   // that are kept but not reserved.
   int liveChannels = 0;

   // Every argument is widened to unsigned long long, so each conversion in the format must be of
   // the ll kind; %d or %s would not match. Text beyond 63 characters is cut off.
   template <typename... tArguments>
   void note(char const* format, tArguments... arguments)
   {
      char text[64];
      std::snprintf(text, sizeof text, format, static_cast<unsigned long long>(arguments)...);
      events.push_back(text);
   }

   // Empties the list, so each look sees only what came after the one before.
   std::vector<std::string> takeEvents() { return std::exchange(events, {}); }
};

inline tScript gScript;

class tScriptedBusTest : public tModuleTest {
protected:
   static constexpr auto kScriptedBus = tDevEnumeratedAttributes(fourCC("test"));
   static constexpr u32 kBase = 0x10000000;
   static constexpr tBusTransferMode kMode = kBusTransferPlain;

   /// Inserts such a device with the scripted flavour and a window at kBase, and returns its bus object.
   iBus* open(tSimulatedDevice description = {.busType = kScriptedBus})
   {
      // The flavour has to be registered before the bus object is made, since that is when it is
      // created. The window is set here whatever the caller's description says, because the
      // accessor counts offsets from kBase.
      sBusManager->registerBusFlavor(description.busType, description.variant, createFlavor, nullptr);
      description.memory = {0x1000};
      description.memoryBase = kBase;
      // Each call replaces this, so after several the fixture's device is the newest.
      device = description.insert();

      iBus* const bus = device->newBusObject(&status);
      // Drops what the opening noted, such as "activate", so that tests see only their own events.
      gScript.takeEvents();
      return bus;
   }

   i32 takeStatus() { return std::exchange(status, 0); }

   void SetUp() override
   {
      // Done before the base set-up, so that nothing it does meets the script of the test before.
      gScript = {};
      tModuleTest::SetUp();
   }

   void TearDown() override
   {
      // Has to come before the count, as tests may leave bus objects open and those still own
      // channels.
      tModuleTest::TearDown();
      EXPECT_EQ(gScript.liveChannels, 0);
   }

   iDevice* device = nullptr;
   i32 status = 0;

private:
   struct tAccessor : iBusAccessor {
      using iBusAccessor::iBusAccessor;

      // The value is cut to the access width before it is noted: an 8-bit write of 0x1FF shows as
      // "ff".
      void write8(u64 const& at, u32 value, u32, i32& result) override { store(8, at, u8(value), result); }
      void write16(u64 const& at, u32 value, u32, i32& result) override { store(16, at, u16(value), result); }
      void write32(u64 const& at, u32 value, u32, i32& result) override { store(32, at, value, result); }
      void write64(u64 const& at, u64 value, u32, i32& result) override { store(64, at, value, result); }
      u8 read8(u64 const& at, u32, i32& result) override { return u8(load(8, at, result)); }
      u16 read16(u64 const& at, u32, i32& result) override { return u16(load(16, at, result)); }
      u32 read32(u64 const& at, u32, i32& result) override { return load(32, at, result); }
      // The high half is a mark by which a test can tell whether a 64-bit read got its answer
      // here.
      u64 read64(u64 const& at, u32, i32& result) override { return {0x64, load(64, at, result)}; }

      static void store(int bits, u64 at, std::uint64_t value, i32& result)
      {
         gScript.note("w%llu %llx=%llx", bits, at - kBase, value);
         // The access is noted even if it fails. The result is only ever set to the fault and
         // never cleared, so an older status stays.
         if (at - kBase == gScript.badOffset) result = kStatusHardwareFault;
      }

      static u32 load(int bits, u64 at, i32& result)
      {
         gScript.note("r%llu %llx", bits, at - kBase);
         // A failing read still takes its value from the queue, which matters when counting the
         // reads to prepare.
         if (at - kBase == gScript.badOffset) result = kStatusHardwareFault;
         if (gScript.reads.empty()) return 0;

         u32 const value = gScript.reads.front();
         gScript.reads.pop_front();
         return value;
      }
   };

   /// Its name is the request's digit followed by the channel's; "cc" for a combined one.
   struct tChannel : tDMAChannel {
      // Being noexcept, it may return null: the new expression then skips the constructor and
      // yields null, so a failed allocation is neither thrown nor counted as a live channel.
      static void* operator new(std::size_t size) noexcept { return _busAllocate(size); }
      static void operator delete(void* channel) { _busFree(channel); }

      tChannel(iBus* bus, u32 digits) : tDMAChannel{bus, nullptr}, name{digits} { ++gScript.liveChannels; }
      ~tChannel() override { --gScript.liveChannels; }

      void _acquire(i32*) override { gScript.note("acquire %02llx", name); }
      void _release(i32*) override { gScript.note("release %02llx", name); }

      void control(tDMAControl code, i32* callerStatus) override
      {
         // Under a status that has already failed, no reset is noted. A "reset" event therefore
         // shows that the caller passed a status without a failure. Other control codes do
         // nothing.
         tStatus result{callerStatus};
         if (result.failed() || code != kDMAReset) return;
         gScript.note("reset %02llx", name);
         result.set(gScript.reset);
      }

      // Printed as two hex digits, so 0x01 shows as "01".
      u32 name;
   };

   struct tFlavor : tBusFlavor {
      using tBusFlavor::tBusFlavor;

      i32 activateBusInterface(iDeviceAccessor* config, iDeviceAccessor* io, iDeviceAccessor* memory) override
      {
         gScript.events.push_back("activate");
         // The base activation runs in any case; the scripted status only affects what is
         // reported.
         return mergeStatus(tBusFlavor::activateBusInterface(config, io, memory), gScript.activation);
      }

      i32 deactivateBusInterface(iDeviceAccessor* config, iDeviceAccessor* io, iDeviceAccessor* memory) override
      {
         gScript.events.push_back("deactivate");
         return tBusFlavor::deactivateBusInterface(config, io, memory);
      }

      i32 flush() override
      {
         gScript.events.push_back("flush");
         return 0;
      }

      i32 getFirmwareData(u32 offset, u8* buffer, u32& size) override
      {
         // Reads the buffer's first byte, so it needs at least one valid byte. The size is left
         // unchanged.
         gScript.note("firmware %llx %llx %llx", offset, *buffer, size);
         return 0;
      }

      u32 isDMAChannelShared(u32) override { return gScript.sharesChannels; }

      iBusAccessor* createDeviceAccessor(iBus* bus, tBusWindowType type) override
      {
         // Only the memory window gets an accessor; with hasAccessor off, no window does, and no
         // default space can be set up.
         return gScript.hasAccessor && type == kBusWindowMemory ? new tAccessor{bus} : nullptr;
      }

      iDMAChannel* createDMAChannel(u32 request, u32 channel) override
      {
         // Request 1 on channel 0 gives 0x10. Channel numbers have to stay below 16, or they run
         // into the request's digit.
         return new tChannel{_bus, request << 4 | channel};
      }

      iDMAChannel* createDMAChannel(iDMAChannel* first, iDMAChannel*) override
      {
         if (gScript.combining == tScript::tCombining::kRefused) return nullptr;
         // With kAsFirst no object is made, so the pair and its first part are the same pointer
         // and the live count stays.
         return gScript.combining == tScript::tCombining::kAsFirst ? first : new tChannel{_bus, 0xCC};
      }
   };

   static tBusFlavor* createFlavor(iBus* bus, iDevice* device) { return new tFlavor{bus, device}; }
};

/// What the scripted bus has been asked since the last look.
#define EXPECT_EVENTS(...) EXPECT_THAT(gScript.takeEvents(), testing::ElementsAre(__VA_ARGS__))
