// The bus-reset event, as a device's observer manager carries it.
#pragma once

#include <qvzor/core/tObserverManager.h>
#include <qvzor/stream.h>

namespace nQVTOLV100::nDeviceEvents {

/// Serialized, it is the event code and the data word; the device is not part of it.
class tBusResetMemento : public nQVZOR170::nObserverManager::iMemento {
public:
   tBusResetMemento(iDevice* device, u32 data) : _words{.data = data}, _device{device} {}

   void serialize(u8* buffer, u32 size, i32* status) override;
   void reconstruct(u8* buffer, u32 size, i32* status) override;
   u32 getSerializedSize() override { return sizeof _words; }

   /// Resets are not merged: this does nothing.
   virtual void combineData(iMemento* other);

   u32 getEventCode() const { return _words.eventCode; }
   u32 getData() const { return _words.data; }
   iDevice* getDevice() const { return _device; }

private:
   struct {
      u32 eventCode = kEventBusReset;
      u32 data;
   } _words;
   iDevice* _device;
};

/// Tells each member, an iObserverBusReset, of the reset. It has no clone: it runs where memory is out of reach.
class tBusResetVisitor : public nQVZOR170::nObserverManager::iObjectVisitor<void*> {
public:
   void visit(void* observer, i32* status) override;
   void complete(i32*) override {}
   bool matches(void*) override { return true; }
   iObjectVisitor* cloneVisitor(i32*) const override { return nullptr; }
};

} // namespace nQVTOLV100::nDeviceEvents
