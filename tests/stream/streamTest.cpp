/*
 * Exercises stream parameters and USB descriptor proxies that a separately loaded module creates.
 * The fixture loads that module into the simulated machine, and `make` then calls its factory
 * functions by symbol name. The cases check which classes an object admits to being, and how a
 * proxy treats the caller's status before and after it has a descriptor to forward to. Objects
 * must be gone before `TearDown` unloads the module that made them.
 */
#include "support/tModuleTest.h"

#include <qvzor/stream.h>
#include <qvzor/usbDescriptorProxies.h>
#include <vx/files.h>
#include <vx/loader.h>

#include <gmock/gmock.h>

namespace {

using namespace nQVTOLV100;
using testing::Ref;
using testing::Return;

// The object itself decides, given a pointer to the wanted class's `___classID`. A refusal is null
// and stays null through the static_cast.
template <typename tWanted, typename tObject>
tWanted* castTo(tObject& object)
{
   return static_cast<tWanted*>(object.___CPPKRLDynamicCast(&tWanted::___classID));
}

struct tMockConfiguration : iUSBConfigurationDescriptor {
   MOCK_METHOD(u32, get, (tUSBConfigurationAttributes, i32&), (const, override));
   MOCK_METHOD(void, setActiveInterfaceSetting, (u32, u32, i32&), (override));
   MOCK_METHOD(i32, getAlternateSettingCount, (u32, i32&), (const, override));
   MOCK_METHOD(void, populateInterfaceDescriptor, (u32, u32, iUSBInterfaceDescriptor&, i32&), (const, override));
   MOCK_METHOD(void, populateActiveInterfaceDescriptor, (u32, iUSBInterfaceDescriptor&, i32&), (const, override));
   MOCK_METHOD(void, populateStringDescriptor, (u32, u32, iUSBStringDescriptor&, i32&), (const, override));
   MOCK_METHOD(void, getInterfaceAddresses, (tSSVector<u32>&, i32&), (const, override));
};

/// The objects under test come from a driver that is loaded on its own.
class StreamComponent : public tModuleTest {
protected:
   void SetUp() override
   {
      tModuleTest::SetUp();
      std::filesystem::copy_file(QVZOR_BUILD_FOLDER "/tests/modules/streamClient.out", machine.pathOf("client.out"));
      int const file = nVx::open("/c/client.out", nVx::kOpenReadOnly, 0);
      // Loading with global symbols enters the module's functions in `sysSymTbl`, where `make`
      // looks them up.
      _client = nVx::loadModule(file, nVx::kLoadGlobalSymbols);
      nVx::close(file);
      ASSERT_NE(_client, nullptr);
   }

   // Unloads before the base class audits the machine, which would otherwise list the client as a
   // module still loaded. GoogleTest calls this even after a fatal failure in `SetUp`, so
   // `_client` may still be null.
   void TearDown() override
   {
      if (_client) nVx::unldByModuleId(_client, 0);
      tModuleTest::TearDown();
   }

   // `function` must name a code symbol that takes no arguments and returns a `T*`, because the
   // address found is cast to exactly that type and called.
   template <typename T>
   static tOwned<T> make(char const* function)
   {
      void* address = nullptr;
      nVx::tSymbolType type;
      nVx::symFindByNameAndType(nVx::sysSymTbl, function, &address, &type, nVx::kSymbolCode, nVx::kSymbolCode);
      return tOwned<T>{reinterpret_cast<T* (*)()>(address)()};
   }

private:
   nVx::tModuleId _client = nullptr;
};

TEST_F(StreamComponent, AnObjectCastsToItsClassAndItsBasesOnly)
{
   auto const bulk = make<tStreamParameter>("streamClientNewBulkParameter");
   EXPECT_EQ(castTo<tBulkStreamParameterUSB>(*bulk), bulk.get());
   EXPECT_EQ(castTo<tStreamParameterUSB>(*bulk), bulk.get());
   EXPECT_EQ(std::as_const(*bulk).___CPPKRLDynamicCast(&tStreamParameter::___classID), bulk.get());
   EXPECT_EQ(castTo<tControlStreamParameterUSB>(*bulk), nullptr);
   EXPECT_EQ(castTo<tTransferParameterUSB>(*bulk), nullptr);
   EXPECT_EQ(bulk->___CPPKRLDynamicCast(nullptr), nullptr);

   // The static form knows only the class that it is asked through.
   EXPECT_EQ(tStreamParameter::___CPPKRLCast(bulk.get(), &tBulkStreamParameterUSB::___classID), nullptr);

   auto const proxy = make<iDescriptor>("streamClientNewConfigurationProxy");
   EXPECT_EQ(castTo<iUSBConfigurationDescriptor>(*proxy), proxy.get());
   EXPECT_EQ(castTo<iDescriptor>(*proxy), proxy.get());
   EXPECT_EQ(castTo<iUSBStringDescriptor>(*proxy), nullptr);
}

TEST_F(StreamComponent, AMulticastParameterTakesItsListsWithIt)
{
   // The parameter is destroyed at the end of the body, so the audit in `TearDown` sees whatever
   // its lists left behind.
   auto const parameter = make<tStreamParameter>("streamClientNewMulticastParameter");
   EXPECT_STREQ(castTo<tAsynchronousStreamParameterIPv4UDPMulticast>(*parameter)->interfaceNames[2].c_str(), "third");
   EXPECT_EQ(castTo<tAsynchronousStreamParameterIPv4UDP>(*parameter), nullptr);
}

TEST_F(StreamComponent, AProxyForwardsOnceItHasATarget)
{
   auto const descriptor = make<iDescriptor>("streamClientNewConfigurationProxy");
   auto& proxy = *castTo<tUSBConfigurationDescriptorProxy>(*descriptor);
   testing::StrictMock<tMockConfiguration> target;

   // Entering with a warning shows that a warning does not stop the call: the proxy still answers,
   // and replaces it with its own status. This method signals a missing target with -2, where
   // `get` gives 0.
   i32 status = kWarningUnknownAttribute;
   EXPECT_EQ(proxy.getAlternateSettingCount(1, status), -2);
   EXPECT_EQ(status, kStatusNotAvailable);

   // With a failed status on entry both calls must do nothing. The null descriptor does not
   // displace `target`, as the forwarding below proves, and `get` returns 0 without reaching the
   // strict mock, which would fail on an unexpected call.
   i32 failed = kStatusTimeout;
   proxy.setDescriptor(&target, status = 0);
   proxy.setDescriptor(nullptr, failed);
   EXPECT_EQ(proxy.get(tUSBConfigurationAttributes::kValue, failed), 0u);
   EXPECT_EQ(failed, kStatusTimeout);

   tUSBInterfaceDescriptorProxy interface;
   // `Ref` compares addresses, so the target must receive the caller's own status and descriptor,
   // not copies.
   EXPECT_CALL(target, getAlternateSettingCount(1, Ref(status))).WillOnce(Return(3));
   EXPECT_CALL(target, populateInterfaceDescriptor(1, 2, Ref(interface), Ref(status)));
   EXPECT_EQ(proxy.getAlternateSettingCount(1, status), 3);
   // A copied proxy forwards to the same target as the one it was copied from.
   tUSBConfigurationDescriptorProxy{proxy}.populateInterfaceDescriptor(1, 2, interface, status);
}

TEST_F(StreamComponent, EveryEmptyProxyAnswersNotAvailable)
{
   // Each proxy has its own status, since a failure left by one would keep the next from answering
   // for itself.
   i32 statuses[4] = {};
   EXPECT_EQ(tUSBDeviceDescriptorProxy{}.get(tUSBDeviceAttributes::kVendorID, statuses[0]), 0u);
   EXPECT_EQ(tUSBInterfaceDescriptorProxy{}.get(tUSBInterfaceAttributes::kClass, statuses[1]), 0u);
   EXPECT_EQ(u32(tUSBEndpointDescriptorProxy{}.getType(statuses[2])), 0u);
   EXPECT_EQ(tUSBStringDescriptorProxy{}.getText(statuses[3]), nullptr);
   EXPECT_THAT(statuses, testing::Each(kStatusNotAvailable));
}

} // namespace
