// The data of the device events. A memento lives on the stack of the code that raises its event.
#pragma once

#include <qvzor/byteOrder.h>
#include <qvzor/core/tObserverManager.h>
#include <qvzor/deviceEvents.h>

class tDevice;

namespace nQVZOR170::nDeviceEvents {

/// Serialises as the event code and the device's handle.
class tDeviceObserverMemento : public nObserverManager::iMemento {
public:
   tDeviceObserverMemento(u32 code, tDevice* device) : _code{code}, _device{device} {}

   void serialize(u8* buffer, u32 size, i32* status) override;

   /// kStatusNotPresent, and a null device, when the handle names none.
   void reconstruct(u8* buffer, u32 size, i32* status) override;

   u32 getSerializedSize() override { return 2 * sizeof(u32); }

   u32 getCode() const { return _code; }
   tDevice* getDevice() const { return _device; }
   void setDevice(tDevice* device) { _device = device; }

private:
   u32 _code;
   tDevice* _device;
};

/// A memento that has, and serialises, one word more than `tBase`.
template <typename tBase>
class tMementoWithWord : public tBase {
public:
   template <typename... tArguments>
   explicit tMementoWithWord(u32 word, tArguments... baseArguments) : tBase{baseArguments...}, _word{word}
   {}

   void serialize(u8* buffer, u32 size, i32* callerStatus) override
   {
      tStatus status{callerStatus};
      tBase::serialize(buffer, size, status);
      if (status.succeeded()) storeInOrder<std::endian::native>(buffer + tBase::getSerializedSize(), _word);
   }

   void reconstruct(u8* buffer, u32 size, i32* callerStatus) override
   {
      tStatus status{callerStatus};
      tBase::reconstruct(buffer, size, status);
      if (status.succeeded()) _word = loadInOrder<std::endian::native, u32>(buffer + tBase::getSerializedSize());
   }

   u32 getSerializedSize() override { return tBase::getSerializedSize() + sizeof(u32); }

protected:
   u32 _word;
};

class tDeviceStartedMemento final : public tMementoWithWord<tDeviceObserverMemento> {
public:
   explicit tDeviceStartedMemento(tDevice* device) : tMementoWithWord{true, kEventStarted, device} {}

   virtual u32 getSize() { return sizeof *this; }

   bool isAccepted() const { return _word != 0; }
   void refuse() { _word = false; }
};

class tDeviceConfirmStopMemento final : public tMementoWithWord<tDeviceObserverMemento> {
public:
   explicit tDeviceConfirmStopMemento(tDevice* device) : tMementoWithWord{true, kEventConfirmStop, device} {}

   virtual u32 getSize() { return sizeof *this; }

   bool isConfirmed() const { return _word != 0; }
   void clearConfirmation() { _word = false; }
};

class tDevicePowerSuspendMemento : public tMementoWithWord<tDeviceObserverMemento> {
public:
   tDevicePowerSuspendMemento(tDevice* device, u32 powerLevel, tDeviceEvent code = kEventSuspended)
      : tMementoWithWord{powerLevel, code, device}
   {}

   u32 getPowerLevel() const { return _word; }
};

class tDevicePowerConfirmSuspendMemento final : public tMementoWithWord<tDevicePowerSuspendMemento> {
public:
   tDevicePowerConfirmSuspendMemento(tDevice* device, u32 powerLevel)
      : tMementoWithWord{true, device, powerLevel, kEventConfirmSuspend}
   {}

   bool isConfirmed() const { return _word != 0; }
   void clearConfirmation() { _word = false; }
};

/// The attribute's kind is also the event code.
class tObserverDeviceAttributeChangedMemento final : public tMementoWithWord<tMementoWithWord<tDeviceObserverMemento>> {
public:
   tObserverDeviceAttributeChangedMemento(tDevice* device, u32 kind, u32 index)
      : tMementoWithWord{index, kind, kind, device}
   {}

   u32 getAttributeKind() const { return tMementoWithWord<tDeviceObserverMemento>::_word; }
   u32 getAttributeIndex() const { return _word; }
};

} // namespace nQVZOR170::nDeviceEvents
