/*
 * Checks how a device's attributes start out, are written and read, and affect one another.
 * Attributes come in kinds (numbers, codes, texts, signal lists, address lists, characters), each
 * with its own default and its own index range, and the tests go through both the class members
 * and the plain iDevice functions. A recurring theme is the status argument: a negative one turns
 * writes into nothing and reads into empty answers, while a warning lets them go on. Several tests
 * write one attribute and read another, because some values are derived or fixed by insertion into
 * the tree.
 */
#include "bus/device/tDeviceTest.h"

#include <map>

namespace {

using Attributes = tDeviceTest;

TEST_F(Attributes, StartWithTheirDefaults)
{
   tDevice& device = newDevice();
   i32 status = 0;

   // Holds only the numbers that do not start as 0; operator[] answers 0 for the other indices.
   std::map<u32, u32> numbers{
      {0, device.getMasterObject()}, {9, 0xFFFFFFFF}, {10, 0xFFFFFFFF}, {11, 0xFFFFFFFF}, {21, 0xFFFFFFFF}};
   for (u32 index = 0; index <= 24; ++index) {
      // Reading this one fails. The status is shared by the whole loop, so the failure would make
      // the later reads answer 0.
      if (index == kDevIsochronousBytesPerFrame) continue;
      EXPECT_EQ(iDevice_getU32(&device, tDevAttribute32Bit{index}, &status), numbers[index]) << index;
   }
   EXPECT_EQ(device.get(kDevDMAFeatures, &status), 0x80000000u);

   std::map<u32, u32> const codes{
      {2, fourCC("pure")}, {5, fourCC("di00")}, {6, fourCC("zor!")}, {7, fourCC("zor!")}, {10, 0xB500000D}};
   // An unset code consists of four question marks (0x3F each), the same text that unset strings
   // return below.
   for (u32 index = 0; index <= 12; ++index)
      EXPECT_EQ(iDevice_getEnumerated(&device, tDevAttributeEnumerated{index}, &status),
                codes.contains(index) ? codes.at(index) : 0x3F3F3F3F)
         << index;

   for (u32 index : {1, 3, 4, 5, 6, 7}) EXPECT_EQ(stringOf(device, tDevAttributeString{index}, &status), "????");
   for (u32 index : {0, 1, 2}) {
      EXPECT_THAT(device.get(tDevAttributeSignal{index}, &status), IsEmpty());
      EXPECT_THAT(device.get(tDevAttributeAddress{index}, &status), IsEmpty());
   }
   EXPECT_EQ(device._getAttribute64Bit(kDevPowerState, &status).value(), 100u);
   EXPECT_EQ(status, 0);
}

TEST_F(Attributes, AnUnknownIndexWarnsAndAnswersTheDefaultOfItsKind)
{
   tDevice& device = newDevice();
   // For numbers and codes these are the first indices past the known ones, 25 after 24 and 13
   // after 12. String index 2 lies in a gap instead: 1 and 3 are known.
   for (tWrite const& change : tWrites{{tDevAttribute32Bit{25}, 1},
                                       {tDevAttributeEnumerated{13}, 1},
                                       {tDevAttributeString{2}, "x"},
                                       {tDevAttributeSignal{3}, tDevSignal{}},
                                       {tDevAttributeAddress{3}, range(1, 1)},
                                       {tDevAttributeVectorChar{2}, "x"}})
      EXPECT_EQ(write(device, change), kWarningUnknownAttribute);

   EXPECT_EQ(STATUS_OF(EXPECT_EQ(device.get(tDevAttribute32Bit{25}, status), 0u)), kWarningUnknownAttribute);
   EXPECT_EQ(STATUS_OF(EXPECT_EQ(stringOf(device, tDevAttributeString{2}, status), "????")), kWarningUnknownAttribute);

   // A warning does not stop the read, and the new warning does not replace the one already there.
   i32 earlier = kWarningRemoved;
   EXPECT_EQ(device.get(tDevAttributeEnumerated{13}, &earlier), kCodeUnknown);
   EXPECT_EQ(earlier, kWarningRemoved);
}

TEST_F(Attributes, NothingHappensUnderANegativeStatus)
{
   tDevice& device = newDevice({{kDevInterrupts, tDevSignal{0, 9}}});
   i32 status = kStatusTimeout;

   // The writes cover a plain number, settings with side effects and a text; the status has to
   // stop them all.
   for (tWrite const& change : tWrites{{kDevSlotNumber, 4},
                                       {kDevZantRetry, 4},
                                       {kDevDefaultConfiguration, kConfigurationInitialize},
                                       {kDevHostName, "x"}})
      change.apply(device, &status);
   // Read without a status, so that the true contents show: still the defaults.
   EXPECT_EQ(device.get(kDevSlotNumber), kDevNumberUnknown);
   EXPECT_EQ(device.get(kDevDefaultConfiguration), kConfigurationNone);
   EXPECT_EQ(stringOf(device, kDevHostName), "????");

   // The same attributes now answer 0 and an empty text and not their defaults. The interrupts,
   // though set when the device was made, come back as an empty list, or as a null block from the
   // plain function.
   EXPECT_EQ(device.get(kDevSlotNumber, &status), 0u);
   EXPECT_EQ(device.get(kDevBusVariant, &status), 0u);
   EXPECT_EQ(stringOf(device, kDevHostName, &status), "");
   EXPECT_THAT(device.get(kDevInterrupts, &status), IsEmpty());
   EXPECT_EQ(iDevice_getSignal(&device, kDevInterrupts, &status), nullptr);
   EXPECT_EQ(status, kStatusTimeout);
}

TEST_F(Attributes, AValueThatRanOutOfMemoryIsNotStored)
{
   tDevice& device = newDevice({{kDevHostName, "old"}, {kDevInterrupts, tDevSignal{0, 9}}});
   tSSString text{"new"};
   // Far more than can be had. The text and the list remember the failed request, and the device
   // has to notice it when they are passed in, keeping its old values.
   text.reserve(0xFFFFFF00);
   tSSVector<tDevSignal> const list(0xFFFFFF00);

   EXPECT_EQ(STATUS_OF(device.setString(kDevHostName, text, status)), kStatusInvalidParameter);
   EXPECT_EQ(STATUS_OF(device.set(kDevInterrupts, list, status)), kStatusMemoryFull);
   EXPECT_EQ(stringOf(device, kDevHostName), "old");
   EXPECT_THAT(device.get(kDevInterrupts, nullptr), ElementsAre(tDevSignal{0, 9}));
}

TEST_F(Attributes, TheIsochronousFigureCanNeitherBeWrittenNorRead)
{
   tDevice& device = newDevice();
   EXPECT_EQ(write(device, {kDevIsochronousBytesPerFrame, 5}), kWarningAttributeAccess);
   // The internal setter reports success where the public one warns, yet the figure still cannot
   // be read.
   EXPECT_EQ(STATUS_OF(device._setAttribute32BitInternal(kDevIsochronousBytesPerFrame, 5, status)), 0);
   EXPECT_EQ(STATUS_OF(EXPECT_EQ(device.get(kDevIsochronousBytesPerFrame, status), 0u)), kStatusNotSupported);
}

TEST_F(Attributes, VendorAndProductFollowTheActualNumbers)
{
   struct tCase {
      u32 busType, actual, vendor;
   };
   // On PCI the vendor number 0x5A4F reads as 0, while another number, or the same one on USB,
   // passes unchanged. The actual number keeps what was written in all three cases.
   for (auto [busType, actual, vendor] :
        {tCase{kBusTypePCI, 0x5A4F, 0}, {kBusTypePCI, 0x1234, 0x1234}, {kBusTypeUSB, 0x5A4F, 0x5A4F}}) {
      tDevice& device =
         newDevice({{kDevBusType, busType}, {kDevActualVendorNumber, actual}, {kDevActualProductNumber, 7}});
      EXPECT_EQ(device.get(kDevVendorNumber), vendor);
      EXPECT_EQ(device.get(kDevActualVendorNumber), actual);
      EXPECT_EQ(device.get(kDevProductNumber), 7u);
   }
}

std::vector<u32> settingsOf(tDevice& device)
{
   // The order here is the column order of the expected settings in the tests below, so a change
   // has to be made in both.
   tDeviceConfiguration const& c = device._getConfiguration();
   return {c.geographicAddress.value,   c.programZant.value,           c.zantRetry.value,
           c.zantRetryLimitToSMP.value, c.discoverChannels.value,      c.defaultWindow.value,
           c.zantStopAbortBugfix.value, c.zantNFFTripPointBugfix.value};
}

TEST_F(Attributes, ClassAndDefaultConfigurationSetTheChipSettings)
{
   constexpr u32 kNone = 0xFFFFFFFF;
   struct tCase {
      tWrites changes;
      std::vector<u32> settings;
      // Four characters and the terminator, the array form that fourCC is given elsewhere.
      char const (&reads)[5];
   };
   // The configuration reads back as di00 in just the two rows whose settings are the plain
   // defaults, and as di01 in the others, even where di02 was written. Unknown codes count as the
   // defaults. In the last row the writes build on each other: the class and the retry value
   // change settings, and writing di00 afterwards takes all of that back, the 6 included.
   tCase const cases[] = {
      {{{kDevClass, fourCC(" daq")}}, {1, 1, kNone, 0, 1, 3, 1, 0}, "di01"},
      {{{kDevClass, fourCC("pwog")}}, {1, 1, kNone, 0, 1, 3, 1, 0}, "di01"},
      {{{kDevClass, fourCC(" vxi")}}, {0, 1, kNone, 0, 1, 0, 1, 0}, "di01"},
      {{{kDevClass, fourCC("gpib")}}, {0, 0, kNone, 0, 1, 0, 0, 0}, "di01"},
      {{{kDevClass, fourCC("lrem")}}, {0, 0, kNone, 0, 1, 0, 1, 0}, "di01"},
      {{{kDevClass, fourCC("xxxx")}, {kDevDefaultConfiguration, fourCC("xxxx")}}, {0, 0, kNone, 0, 0, 0, 1, 0}, "di00"},
      {{{kDevDefaultConfiguration, fourCC("di02")}}, {0, 1, kNone, 0, 1, 0, 1, 0}, "di01"},
      {{{kDevZantRetry, 6}}, {0, 0, 6, 0, 0, 0, 1, 0}, "di01"},
      {{{kDevClass, fourCC(" daq")}, {kDevZantRetry, 6}, {kDevDefaultConfiguration, fourCC("di00")}},
       {0, 0, kNone, 0, 0, 0, 1, 0},
       "di00"},
   };
   for (tCase const& each : cases) {
      // Names the row by its index when a check fails.
      SCOPED_TRACE(&each - cases);
      tDevice& device = newDevice(each.changes);
      EXPECT_EQ(settingsOf(device), each.settings);
      EXPECT_EQ(device.get(kDevDefaultConfiguration), fourCC(each.reads));
   }
}

TEST_F(Attributes, ASettingFromAnInfFileOutlastsEveryDefault)
{
   tDevice& device = newDevice();
   // The class DAQ would set the geographic address to 1, and the write below would set the retry
   // to 9. Both must lose against the values set by the user, 5 and 0, although the writes report
   // success.
   device._getConfiguration().zantRetry.setByUser(5);
   device._getConfiguration().geographicAddress.setByUser(0);

   for (tWrite const& change :
        tWrites{{kDevZantRetry, 9}, {kDevDefaultConfiguration, kConfigurationNone}, {kDevClass, kDeviceClassDAQ}})
      EXPECT_EQ(write(device, change), 0);
   // Settings the user left alone still follow the class: the second is 1 and the default window
   // 3.
   EXPECT_THAT(settingsOf(device), ElementsAre(0, 1, 5, 0, 1, 3, 1, 0));
}

TEST_F(Attributes, OnlyPCIAndUSBDevicesAcceptATransferSpeed)
{
   for (u32 busType : {kBusTypePCI, kBusTypeUSB, kBusType1394, kBusTypeVXI}) {
      bool const accepted = busType == kBusTypePCI || busType == kBusTypeUSB;
      tDevice& device = newDevice({{kDevBusType, busType}});
      EXPECT_EQ(write(device, {kDevCurrentTransferSpeed, 2500}), accepted ? 0 : kStatusNotSupported);
      // A refused write leaves the speed at its default, the unknown code.
      EXPECT_EQ(device.get(kDevCurrentTransferSpeed), accepted ? 2500 : u32{kCodeUnknown});
   }
}

TEST_F(Attributes, DMARequestsFollowDMAChannelsButNotTheReverse)
{
   // Only the channels are written here; the requests take over the same list.
   tDevice& device = newDevice({{kDevDMAChannels, tDevSignal{1, 3}}});
   EXPECT_THAT(device.get(kDevDMARequests, nullptr), ElementsAre(tDevSignal{1, 3}));

   write(device, {kDevDMARequests, tDevSignal{0, 4}});
   // Requests written on their own change nothing but themselves, so the channels still hold 1, 3.
   EXPECT_THAT(device.get(kDevDMAChannels, nullptr), ElementsAre(tDevSignal{1, 3}));
}

TEST_F(Attributes, AHostPortReadsItsResourcesFromThePlatform)
{
   tDevice& port = newDevice({{kDevBusType, kBusTypeHost},
                              {kDevBridgeType, kBusTypeRS232},
                              {kDevIOSpace, range(0x3F8, 8)},
                              {kDevInterrupts, tDevSignal{1, 4}}});
   EXPECT_THAT(port.get(kDevIOSpace, nullptr), ElementsAre(range(0x3F8, 8)));

   // After the port number changes, the ranges and interrupts read as zero entries although nobody
   // wrote them. The values answered are thus not simply those stored at creation.
   write(port, {kDevBridgeNumber, 1});
   EXPECT_THAT(port.get(kDevIOSpace, nullptr), ElementsAre(range(0, 0)));
   EXPECT_THAT(port.get(kDevInterrupts, nullptr), ElementsAre(tDevSignal{0, 0}));
}

TEST_F(Attributes, TheSlotPathRunsFromTheDeviceToTheRootAndIsFixedByInsertion)
{
   // The bridge must be in the tree before the device. Its bridge number 1 is the device's bus
   // number, which links the two.
   insert(newDevice({{kDevBusType, kBusTypeSimulated},
                     {kDevBridgeType, kBusTypeSimulated},
                     {kDevBridgeNumber, 1},
                     {kDevSocketNumber, 2}}));
   tDevice& device = newDevice({{kDevBusType, kBusTypeSimulated},
                                {kDevBusNumber, 1},
                                {kDevSocketNumber, 5},
                                {kDevFunctionNumber, 1},
                                {kDevSlotPath, "ignored"},
                                {kDevSlotPathUniquifier, "\x07"}});
   // Before insertion there is no path, so only the uniquifier is returned and the text written as
   // the path is not.
   EXPECT_THAT(device.getVectorChar(kDevSlotPath, nullptr), ElementsAre(7));

   insert(device);
   // Socket 5 and function 1 give 5 * 8 + 1 = 0x29, and the bridge's socket 2 gives 2 * 8 = 0x10.
   // The uniquifier comes last.
   EXPECT_THAT(device.getVectorChar(kDevSlotPath, nullptr), ElementsAre(0x29, 0x10, 0, 0, 7));

   tree().removeDeviceObject(&device, nullptr);
   // Removal takes the path away but does not make the two attributes writable again.
   EXPECT_EQ(write(device, {kDevSlotPath, "x"}), kStatusInvalidAttribute);
   EXPECT_EQ(write(device, {kDevSlotPathUniquifier, "x"}), kStatusInvalidAttribute);
   EXPECT_THAT(device.getVectorChar(kDevSlotPath, nullptr), ElementsAre(7));
}

TEST_F(Attributes, ADeviceFoundByTheOperatingSystemIsMarkedByWhoManagesItsBus)
{
   tDevice& card = newDevice({{kDevBusType, kBusTypePCI}, {kDevHostVariant, fourCC("abcd")}});
   // The card loses the host variant it was given, whereas the host bridge below keeps its own and
   // gets the other marker.
   card._setDefaultEnumeratedAttributes(nullptr);
   EXPECT_EQ(card.get(kDevOwnBusMarker), fourCC("  os"));
   EXPECT_EQ(card.get(kDevHostVariant), kCodeUnknown);

   tDevice& host =
      newDevice({{kDevBusType, kBusTypeUSB}, {kDevBridgeType, kBusTypeHost}, {kDevHostVariant, fourCC("abcd")}});
   host._setDefaultEnumeratedAttributes(nullptr);
   EXPECT_EQ(host.get(kDevOwnBusMarker), fourCC("zor!"));
   EXPECT_EQ(host.get(kDevHostVariant), fourCC("abcd"));
}

TEST_F(Attributes, APatternAsksForWhatWasWrittenOnIt)
{
   tWrites const properties{{kDevSlotNumber, 4},    {kDevClass, kDeviceClassGPIB},      {kDevHostName, "bench"},
                            {kDevRAM, range(1, 2)}, {kDevInterrupts, tDevSignal{0, 3}}, {kDevSlotPathUniquifier, "u"}};
   tDevice& device = newDevice(properties);
   tDevice& blank = newDevice();
   // A pattern on which nothing was written asks for nothing and so matches any of these devices.
   EXPECT_TRUE(blank._patternMatches(device));

   for (tWrite const& property : properties) {
      // One property per pattern, so that a kind of attribute left out of the comparison would
      // fail on its own row. The blank device lacks the property and must not match.
      tDevice& pattern = newDevice({property});
      EXPECT_TRUE(pattern._patternMatches(device));
      EXPECT_FALSE(pattern._patternMatches(blank));
   }

   // A user record on the pattern becomes a demand too. The device first lacks it, then holds a
   // longer value, and matches once the value is equal, even though the record's kind differs.
   setRecord(blank, 1, kUserDataVolatile, "abc");
   EXPECT_FALSE(blank._patternMatches(device));
   setRecord(device, 1, kUserDataVolatile, "abcd");
   EXPECT_FALSE(blank._patternMatches(device));
   setRecord(device, 1, /* kind */ 2, "abc");
   EXPECT_TRUE(blank._patternMatches(device));
}

TEST_F(Attributes, ThePlainFunctionsPassListsAndTextsAsBlocks)
{
   tDevice& device = newDevice({{kDevProductName, "Counter"}});
   i32 status = 0;

   // A count and then pairs: two signals, 1 5 and 0 9. The block read back must equal this array
   // byte for byte.
   u32 const signals[] = {2, 1, 5, 0, 9};
   iDevice_setSignal(&device, kDevInterrupts, reinterpret_cast<tDevSignalList const*>(signals), &status);
   EXPECT_THAT(device.get(kDevInterrupts, &status), ElementsAre(tDevSignal{1, 5}, tDevSignal{0, 9}));
   // The caller owns the block the plain getters return, which is why each result goes into an
   // owner at once.
   tOwned<tDevSignalList> const signalBlock{iDevice_getSignal(&device, kDevInterrupts, &status)};
   EXPECT_EQ(std::memcmp(signalBlock.get(), signals, sizeof signals), 0);

   // One range. The 64-bit numbers have their high word first, so 0x1, 0x2000 is the start
   // 0x100002000 and 0, 0x100 the length 0x100; the 2 comes back as the third argument of range.
   u32 const ranges[] = {1, 0, 2, 0, 0x1, 0x2000, 0, 0x100};
   iDevice_setAddress(&device, kDevRAM, reinterpret_cast<tDevAddressList const*>(ranges), &status);
   EXPECT_THAT(device.get(kDevRAM, &status), ElementsAre(range(0x100002000, 0x100, 2)));
   tOwned<tDevAddressList> const rangeBlock{iDevice_getAddress(&device, kDevRAM, &status)};
   EXPECT_EQ(std::memcmp(rangeBlock.get(), ranges, sizeof ranges), 0);

   // An empty list still yields a block, with a count of 0; a null pointer is what a negative
   // status gives.
   EXPECT_EQ(
      tOwned<tDevAddressList> { iDevice_getAddress(&device, kDevIOSpace, &status) } -> count, 0u);
   EXPECT_STREQ(tOwned<char>{iDevice_getString(&device, kDevProductName, &status)}.get(), "Counter");
   EXPECT_EQ(status, 0);
}

TEST_F(Attributes, ThePlainFunctionsRefuseWhatIsMissingOrEndless)
{
   tDevice& device = newDevice();
   EXPECT_EQ(STATUS_OF(iDevice_getU32(nullptr, kDevHandle, status)), kStatusInvalidObject);
   EXPECT_EQ(STATUS_OF(iDevice_setSignal(&device, kDevInterrupts, nullptr, status)), kStatusInvalidObject);
   // The count claims 0xFFFFFFFF ranges, but no entries follow it. The call has to fail on the
   // count and must not walk the list.
   tDevAddressList const endless{0xFFFFFFFF, 0};
   EXPECT_EQ(STATUS_OF(iDevice_setAddress(&device, kDevRAM, &endless, status)), kStatusMemoryFull);
}

} // namespace
