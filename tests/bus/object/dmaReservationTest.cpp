/*
 * Reserves and gives back DMA channels, mostly on the scripted bus, and checks each step by the
 * pointer handed out, the status left behind and the events noted by the scripted channels. Every
 * call shares the fixture's status, so a test takes an expected failure out of it before going on.
 * Event names give the request digit and then the channel digit: "acquire 10" is request 1 on
 * channel 0. Channels still held at the end of a test go with their bus objects, and the fixture's
 * tear-down then checks that none is left alive.
 */
#include "bus/object/tScriptedBusTest.h"

namespace {

class DMAReservation : public tScriptedBusTest {
protected:
   iBus* openWithChannels() { return open({.busType = kScriptedBus, .dmaChannels = {0, 1}}); }

   void expectRefused(iDMAChannel* channel)
   {
      EXPECT_EQ(channel, nullptr);
      // Taking the status also clears it, so the next call in the test starts from 0 and not under
      // this refusal.
      EXPECT_EQ(takeStatus(), kStatusNotPresent);
   }
};

TEST_F(DMAReservation, KeepsTheChannelObjectUntilAnotherChannelIsAskedFor)
{
   iBus* const bus = openWithChannels();
   iDMAChannel* channel = iBus_reserveDMAResources1(bus, 0, 0, &status);
   iDMAChannel* const first = channel;
   // With request 0 on channel 0 held, these fail in turn for a busy channel, a busy request, an
   // unlisted request and an unlisted channel. The last is refused although request 1 and channel
   // 1 are both free: any request does not go with a named channel.
   for (auto [request, number] : {std::pair<u32, u32>{1, 0}, {0, 1}, {2, 1}, {1, 2}, {kBusAnyDMARequest, 1}})
      expectRefused(bus->reserveDMAResources(request, number, &status));

   iBus_relinquishDMAResources(bus, channel, &status);
   EXPECT_EQ(channel, nullptr);
   channel = bus->reserveDMAResources(0, 0, &status);
   EXPECT_EQ(channel, first);
   EXPECT_EVENTS("acquire 00", "reset 00", "release 00", "acquire 00");

   bus->relinquishDMAResources(channel, &status);
   // Asking for another channel gives up the kept object, hence a second "reset 00" before
   // "acquire 01". One live channel afterwards shows that the old object was destroyed.
   bus->reserveDMAResources(0, 1, &status);
   EXPECT_EVENTS("reset 00", "release 00", "reset 00", "acquire 01");
   EXPECT_EQ(gScript.liveChannels, 1);
   EXPECT_EQ(status, 0);
}

TEST_F(DMAReservation, HandsOutTheSimulatedFlavoursChannelsAloneAndInPairs)
{
   iBus* const bus = tSimulatedDevice{.memory = {0x1000}, .dmaChannels = {0, 1}}.insert()->newBusObject(&status);
   iDMAChannel* const first = bus->reserveDMAResources(0, 0, &status);
   ASSERT_NE(first, nullptr);
   expectRefused(bus->reserveDMAResources(1, 0, &status));

   iDMAChannel* channel = first;
   bus->relinquishDMAResources(channel, &status);
   // The arguments are two request and channel pairs, then whether one channel alone will do. This
   // flavour's pair comes back as its first channel's own object, yet it holds channel 1 as well.
   channel = bus->reserveDMAResources(0, 0, 1, 1, 0, &status);
   EXPECT_EQ(channel, first);
   expectRefused(bus->reserveDMAResources(1, 1, &status));

   bus->relinquishDMAResources(channel, &status);
   EXPECT_EQ(bus->reserveDMAResources(0, 0, &status), first);
   EXPECT_NE(bus->reserveDMAResources(1, 1, &status), nullptr);
   EXPECT_EQ(status, 0);
}

TEST_F(DMAReservation, HandsOutAChannelThatIsListedTwiceOnlyOnce)
{
   // Requests 0 and 1 both list channel 0, so the second request has nothing left once the first
   // is served.
   iBus* const bus = open({.busType = kScriptedBus, .dmaChannels = {0, 0}});
   EXPECT_NE(bus->reserveDMAResources(&status), nullptr);
   expectRefused(bus->reserveDMAResources(&status));
}

TEST_F(DMAReservation, SharesChannelsBetweenDevicesOnlyWhenTheFlavourSaysSo)
{
   for (bool shared : {false, true}) {
      gScript.sharesChannels = shared;
      iBus* first = openWithChannels();
      iBus* second = openWithChannels();
      iBus_reserveDMAResources0(first, &status);
      second->reserveDMAResources(kBusAnyDMARequest, kBusAnyDMAChannel, &status);
      // Sharing means that the devices draw on the same channels. Unshared, both get their own
      // channel 0; shared, the second skips the busy 0 and takes 1, which leaves its request 1
      // without a channel until the first bus is deleted.
      EXPECT_EVENTS("acquire 00", shared ? "acquire 01" : "acquire 00");
      if (shared) expectRefused(second->reserveDMAResources(&status));

      busDeleteBusObject(first);
      EXPECT_NE(second->reserveDMAResources(1, kBusAnyDMAChannel, &status), nullptr);
      busDeleteBusObject(second);
   }
}

TEST_F(DMAReservation, NeedsChannelsAndADeviceInTheTree)
{
   iBus* const without = open();
   iBus* const bus = openWithChannels();
   iDMAChannel* channel = bus->reserveDMAResources(&status);
   expectRefused(without->reserveDMAResources(&status));
   without->relinquishDMAResources(channel, &status);
   EXPECT_EQ(takeStatus(), kWarningNoResources);

   // The fixture's device is the one inserted last, which is why the bus with channels is opened
   // second. Its channel can still be given back after the removal, but no new one is handed out.
   iDeviceTree::getDeviceTree()->removeDeviceObject(device, nullptr);
   expectRefused(bus->reserveDMAResources(&status));
   expectRefused(bus->reserveDMAResources(1, 1, &status));
   bus->relinquishDMAResources(channel, &status);
   EXPECT_EQ(channel, nullptr);
}

TEST_F(DMAReservation, AStaleOrForeignPointerFreesNothing)
{
   iBus* const bus = openWithChannels();
   iDMAChannel* const foreign = openWithChannels()->reserveDMAResources(&status);
   iDMAChannel* channel = bus->reserveDMAResources(0, 0, &status);
   iDMAChannel* const stale = channel;
   bus->relinquishDMAResources(channel, &status);
   // Channel 0 is now out again under request 1, so a stale pointer that was honoured would free a
   // channel in use. The refusal after the loop shows that it is still held.
   bus->reserveDMAResources(1, 0, &status);

   for (iDMAChannel* pointer : {stale, foreign}) {
      bus->relinquishDMAResources(pointer, &status);
      EXPECT_EQ(takeStatus(), kStatusUnknownHandle);
      EXPECT_NE(pointer, nullptr);
   }
   expectRefused(bus->reserveDMAResources(0, 0, &status));

   // Nor does a pointer to what has since become one part of a pair.
   iBus* const pairing = openWithChannels();
   iDMAChannel* part = channel = pairing->reserveDMAResources(0, 0, &status);
   pairing->relinquishDMAResources(channel, &status);
   // By default the script combines into a new object, so the pair's pointer differs from that of
   // its first part.
   pairing->reserveDMAResources(0, 0, 1, 1, 0, &status);
   pairing->relinquishDMAResources(part, &status);
   EXPECT_EQ(takeStatus(), kStatusUnknownHandle);
}

TEST_F(DMAReservation, ResetsUnderAnyStatusAndKeepsAChannelThatRefuses)
{
   iBus* const bus = openWithChannels();
   iDMAChannel* channel = bus->reserveDMAResources(&status);
   gScript.reset = kStatusTransferInProgress;
   bus->relinquishDMAResources(channel, &status);
   EXPECT_EQ(status, kStatusTransferInProgress);
   EXPECT_NE(channel, nullptr);

   // The status still holds the first failure, yet the channel is reset again and released. Only a
   // transfer in progress keeps it; a hardware fault does not, nor does it replace the older
   // status.
   gScript.reset = kStatusHardwareFault;
   bus->relinquishDMAResources(channel, &status);
   EXPECT_EQ(status, kStatusTransferInProgress);
   EXPECT_EQ(channel, nullptr);
   EXPECT_EVENTS("acquire 00", "reset 00", "reset 00", "release 00");
}

TEST_F(DMAReservation, GivesBackACombinedChannelWithBothOfItsParts)
{
   iBus* const bus = openWithChannels();
   iDMAChannel* combined = iBus_reserveDMAResources2(bus, 0, 1, 1, 0, 0, &status);
   bus->relinquishDMAResources(combined, &status);
   // The combined object is released before its parts, then reset once more and destroyed, while
   // both parts are kept: two live channels.
   EXPECT_EVENTS("acquire 01", "acquire 10", "reset cc", "reset 01", "reset 10", "release cc", "release 01",
                 "release 10", "reset cc");
   EXPECT_EQ(gScript.liveChannels, 2);

   // Now the combined channel is the first part itself, which must be reset and released once, not
   // twice.
   gScript.combining = tScript::tCombining::kAsFirst;
   combined = bus->reserveDMAResources(0, 1, 1, 0, 0, &status);
   bus->relinquishDMAResources(combined, &status);
   EXPECT_EVENTS("acquire 01", "acquire 10", "reset 01", "reset 10", "release 01", "release 10");
   EXPECT_EQ(gScript.liveChannels, 2);
   EXPECT_EQ(combined, nullptr);
   EXPECT_EQ(status, 0);
}

TEST_F(DMAReservation, SettlesForHalfOfAPairOnlyWhenAskedTo)
{
   iBus* const bus = openWithChannels();
   gScript.combining = tScript::tCombining::kRefused;
   // In turn: both halves exist but cannot be combined, the second is missing, the first is
   // missing. With both there, the first is kept, so only the last case ends in "release 11".
   for (auto [channel1, channel2] : {std::pair<u32, u32>{0, 1}, {0, 7}, {7, 1}}) {
      expectRefused(bus->reserveDMAResources(0, channel1, 1, channel2, 0, &status));

      iDMAChannel* half = bus->reserveDMAResources(0, channel1, 1, channel2, 1, &status);
      EXPECT_EQ(takeStatus(), kWarningOneChannelOnly);
      bus->relinquishDMAResources(half, &status);
      EXPECT_EQ(gScript.takeEvents().back(), channel1 == 0 ? "release 00" : "release 11");
   }
   expectRefused(bus->reserveDMAResources(0, 7, 1, 7, 1, &status));
}

} // namespace
