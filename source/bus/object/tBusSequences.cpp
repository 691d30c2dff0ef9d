// A bus object's atomic operations, and the read-and-write sequences that run as one.
#include "bus/object/tBus.h"

#include "bus/interrupt/tDeviceInterrupt.h"
#include "util/tField.h"

#include <qvzor/byteOrder.h>
#include <qvzor/core/tLock.h>
#include <qvzor/sync.h>

using namespace nBusOperation;

namespace {

constexpr tField kWidth{.shift = 0, .bits = 3};
constexpr tField kKind{.shift = 8, .bits = 3};

// In the flags of `read` and `write` only.
constexpr tField kIndexWidth{.shift = 4, .bits = 3};
constexpr u32 kIndexed = 0x80;

u32 kindOf(tBusSequenceRecord const& record) { return record.operation & kKind.mask(); }
u32 bytesOf(tBusSequenceRecord const& record) { return u32{1} << kWidth.of(record.operation); }
bool isRead(tBusSequenceRecord const& record) { return record.operation & kRead; }
bool usesBuffer(tBusSequenceRecord const& record) { return kindOf(record) == kFIFO || kindOf(record) == kBlock; }

i32 checkMatch(tBusSequenceRecord const& record, u32 mask)
{
   if (!isRead(record)) return kStatusBadReadMode;
   if (mask == 0) return kStatusBadWriteMode;
   return record.expected & ~mask ? kStatusInvalidParameter : kStatusSuccess;
}

i32 check(tBusSequenceRecord const& record)
{
   if (kWidth.of(record.operation) > kWidth32 || (record.operation & kIndexed)) return kStatusInvalidOperation;

   switch (kindOf(record)) {
   case kPlain: return kStatusSuccess;
   case kFIFO:
   case kBlock: return record.value == 0 || record.value % bytesOf(record) != 0 ? kStatusBadBuffer : kStatusSuccess;
   case kPoll: return checkMatch(record, u32(record.value));
   case kCompare: return checkMatch(record, record.countOrMask);
   case kStore:
      if (isRead(record)) return kStatusBadWriteMode;
      return record.offset == 0 ? kStatusInvalidObject : kStatusSuccess;
   default: return kStatusInvalidOperation;
   }
}

i32 check(tBusSequence* sequence)
{
   if (!sequence) return kStatusInvalidObject;
   if (sequence->recordCount == 0 || sequence->repeatCount == 0) return kStatusBadCount;
   if (!sequence->records) return kStatusInvalidObject;

   sequence->currentRepetition = 0;
   for (u32 index = 0; index < sequence->recordCount; ++index) {
      sequence->currentRecord = index;
      if (i32 const result = check(sequence->records[index])) return result;
   }
   sequence->currentRecord = 0;
   return kStatusSuccess;
}

u32 loadLocal(uptr address, u32 bytes)
{
   auto const* const source = reinterpret_cast<void const*>(address);
   if (bytes == sizeof(u8)) return loadInOrder<std::endian::native, u8>(source);
   if (bytes == sizeof(u16)) return loadInOrder<std::endian::native, u16>(source);
   return loadInOrder<std::endian::native, u32>(source);
}

void storeLocal(uptr address, u32 bytes, u32 value)
{
   auto* const destination = reinterpret_cast<void*>(address);
   if (bytes == sizeof(u8)) return storeInOrder<std::endian::native>(destination, u8(value));
   if (bytes == sizeof(u16)) return storeInOrder<std::endian::native>(destination, u16(value));
   storeInOrder<std::endian::native>(destination, value);
}

} // namespace

/// Runs a sequence whose records are sound. It goes through the bus object's virtual reads and writes.
class tBus::tBusReadAndWriteDispatcher : public iBusAtomicOperation {
public:
   tBusReadAndWriteDispatcher(tBus& bus, tBusSequence& sequence) : _bus{bus}, _sequence{sequence} {}

   i32 operateAtomically() override
   {
      for (u32 repetition = 0; repetition < _sequence.repeatCount; ++repetition) {
         _sequence.currentRepetition = repetition;
         for (u32 index = 0; index < _sequence.recordCount; ++index) {
            _sequence.currentRecord = index;
            tBusSequenceRecord& record = _sequence.records[index];
            if (!_run(record)) return kStatusNoMatch;
            if (i32 const result = _bus.getAndClearStatus(record.space)) return result;
         }
      }
      return kStatusSuccess;
   }

protected:
   tBus& _bus;
   tBusSequence& _sequence;

private:
   /// False for a poll or a comparison without a match.
   bool _run(tBusSequenceRecord& record)
   {
      switch (kindOf(record)) {
      case kPoll: return _poll(record);
      case kCompare: record.value = _read(record); return (record.value & record.countOrMask) == record.expected;
      case kStore: storeLocal(record.offset, bytesOf(record), u32(record.value)); break;
      case kFIFO:
      case kBlock: _moveElement(record); break;
      default:
         if (isRead(record))
            record.value = _read(record);
         else
            _write(record, u32(record.value));
      }
      return true;
   }

   bool _poll(tBusSequenceRecord const& record)
   {
      for (u32 retries = record.countOrMask; (_read(record) & record.value) != record.expected; --retries) {
         if (retries == 0) return false;
      }
      return true;
   }

   void _moveElement(tBusSequenceRecord& record)
   {
      u32 const bytes = bytesOf(record);
      if (isRead(record))
         storeLocal(record.value, bytes, _read(record));
      else
         _write(record, loadLocal(record.value, bytes));

      record.value += bytes;
      if (kindOf(record) == kBlock) record.offset += bytes;
   }

   u32 _read(tBusSequenceRecord const& record)
   {
      u32 const offset = u32(record.offset);
      switch (kWidth.of(record.operation)) {
      case kWidth8: return _bus.read8(record.space, offset, kBusTransferRegisterRead);
      case kWidth16: return _bus.read16(record.space, offset, kBusTransferRegisterRead);
      default: return _bus.read32(record.space, offset, kBusTransferRegisterRead);
      }
   }

   void _write(tBusSequenceRecord const& record, u32 value)
   {
      u32 const offset = u32(record.offset);
      switch (kWidth.of(record.operation)) {
      case kWidth8: return _bus.write8(record.space, offset, value, kBusTransferRegisterWrite);
      case kWidth16: return _bus.write16(record.space, offset, value, kBusTransferRegisterWrite);
      default: return _bus.write32(record.space, offset, value, kBusTransferRegisterWrite);
      }
   }
};

/// For the sequences of `read` and `write`, which report to nobody. An older error in a space's status word must
/// neither cut them short nor be used up by them, so it waits aside meanwhile.
class tBus::tUnreportedDispatcher final : public tBusReadAndWriteDispatcher {
public:
   using tBusReadAndWriteDispatcher::tBusReadAndWriteDispatcher;

   i32 operateAtomically() override
   {
      i32& own = _bus._spaceOf(_sequence.records->space).status;
      i32& ofStore = _bus._defaultSpace.status;
      i32 const olderOwn = own;
      i32 const olderOfStore = ofStore;

      own = ofStore = kStatusSuccess;
      i32 const result = tBusReadAndWriteDispatcher::operateAtomically();
      own = olderOwn;
      ofStore = olderOfStore;
      return result;
   }
};

void tBus::runAtomicOperation(iBusAtomicOperation& operation, i32* callerStatus)
{
   tStatus status{callerStatus};
   if (status.failed()) return;
   if (_defunct) return status.set(kStatusDefunct);
   if (!_lines.empty()) return status.set(_lines.front()->_runAtomicOperation(operation));

   tScopedLock held{*_busLock};
   status.set(operation.operateAtomically());
}

void tBus::readAndWrite(tBusSequence* sequence, i32* callerStatus)
{
   tStatus status{callerStatus};
   if (status.succeeded()) status.set(check(sequence));
   if (status.failed()) return;

   if (sequence->recordCount == 1 && usesBuffer(*sequence->records))
      return _moveBlock(*sequence->records, sequence->repeatCount, status);

   tBusReadAndWriteDispatcher dispatcher{*this, *sequence};
   runAtomicOperation(dispatcher, status);
}

void tBus::_moveBlock(tBusSequenceRecord const& record, u32 elementCount, tStatus& status)
{
   tBusAddressSpace const& space = _spaceOf(record.space);
   u32 const width = bytesOf(record);
   space.accessor->moveBlock(!isRead(record), kindOf(record) == kFIFO, space.start + u32(record.offset), record.value,
                             std::uint64_t{elementCount} * width, width, *status);
}

u32 tBus::read(u32 flags, void* space, u32 offset, u32 indexOffset, u32 indexValue)
{
   return _runIndexed(flags, {kRead, space, offset}, indexOffset, indexValue, nullptr);
}

void tBus::write(u32 flags, void* space, u32 offset, u32 value, u32 indexOffset, u32 indexValue, void* copy)
{
   _runIndexed(flags, {kWrite, space, offset, value}, indexOffset, indexValue, copy);
}

/// Returns the value that `access` is left with.
u32 tBus::_runIndexed(u32 flags, tBusSequenceRecord const& access, u32 indexOffset, u32 indexValue, void* copy)
{
   u32 const width = kWidth.of(flags);
   u32 const indexWidth = kIndexWidth.of(flags);
   if (width > kWidth32 || indexWidth > kWidth32) return 0;

   tBusSequenceRecord records[] = {
      {kWrite | indexWidth, access.space, indexOffset, indexValue},
      {access.operation | width, access.space, access.offset, access.value},
      {kStore | width, nullptr, uptr(copy), access.value},
   };
   tBusSequenceRecord* const data = &records[1];
   tBusSequenceRecord* const first = flags & kIndexed ? data - 1 : data;
   tBusSequenceRecord* const last = copy ? data + 1 : data;

   tBusSequence sequence{.recordCount = u32(last - first + 1), .records = first};
   tUnreportedDispatcher dispatcher{*this, sequence};
   runAtomicOperation(dispatcher, nullptr);
   return u32(data->value);
}
