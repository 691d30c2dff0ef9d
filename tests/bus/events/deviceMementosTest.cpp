#include "bus/events/deviceMementos.h"

#include "bus/tree/tTreeTest.h"

namespace {

using Mementos = tTreeTest;
using tWords = std::vector<u32>;

u8* bytesOf(tWords& words) { return reinterpret_cast<u8*>(words.data()); }

tWords serialized(nQVZOR170::nObserverManager::iMemento&& memento)
{
   tWords words(memento.getSerializedSize() / sizeof(u32));
   memento.serialize(bytesOf(words), memento.getSerializedSize(), nullptr);
   return words;
}

TEST_F(Mementos, SerializeAsCodeHandleAndTheirOwnWords)
{
   tDevice* const device = tDevice::from(q);
   u32 const handle = q->getMasterObject();

   EXPECT_EQ(serialized(tDeviceObserverMemento{kEventStopped, device}), (tWords{34, handle}));
   EXPECT_EQ(serialized(tDeviceStartedMemento{device}), (tWords{32, handle, 1}));
   EXPECT_EQ(serialized(tDeviceConfirmStopMemento{device}), (tWords{33, handle, 1}));
   EXPECT_EQ(serialized(tDevicePowerSuspendMemento{device, 3}), (tWords{37, handle, 3}));
   EXPECT_EQ(serialized(tDevicePowerConfirmSuspendMemento{device, 3}), (tWords{36, handle, 3, 1}));
   EXPECT_EQ(serialized(tObserverDeviceAttributeChangedMemento{device, 40, 10}), (tWords{40, handle, 40, 10}));
}

TEST_F(Mementos, AreReconstructedOnlyForADeviceThatExists)
{
   tDevicePowerConfirmSuspendMemento memento{nullptr, 0};
   auto const reconstruct = [&](tWords words) { return STATUS_OF(memento.reconstruct(bytesOf(words), 16, status)); };

   EXPECT_EQ(reconstruct({36, q->getMasterObject(), 3, 0}), kStatusSuccess);
   EXPECT_EQ(memento.getDevice(), q);
   EXPECT_FALSE(memento.isConfirmed());

   EXPECT_EQ(reconstruct({36, 0xC0FFFFFF, 4, 1}), kStatusNotPresent);
   EXPECT_EQ(memento.getDevice(), nullptr);
   EXPECT_EQ(memento.getPowerLevel(), 3u);
}

TEST_F(Mementos, LeaveAShortBufferAlone)
{
   tDevicePowerConfirmSuspendMemento memento{tDevice::from(q), 3};
   tWords words(4);

   EXPECT_EQ(STATUS_OF(memento.serialize(bytesOf(words), 15, status)), kStatusBadSize);
   EXPECT_EQ(STATUS_OF(memento.reconstruct(bytesOf(words), 15, status)), kStatusBadSize);
   EXPECT_EQ(STATUS_OF(memento.serialize(nullptr, 16, status)), kStatusInvalidObject);
   EXPECT_EQ(words, tWords(4));
}

} // namespace
