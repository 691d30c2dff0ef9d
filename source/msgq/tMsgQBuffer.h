#pragma once

#include <qvzor/msgQ.h>
#include <qvzor/sync.h>

#include <algorithm>
#include <atomic>
#include <cstring>

/// The flags of a queue's two events.
inline constexpr u32 kMsgQEventFlags = kSyncExportable | kSyncAnyMode;

/// The header of a queue's memory block, which the ring follows. A record is a length word and the message, which may
/// wrap; records start at multiples of a word, so a length never does.
///
/// The reader and the writers share no lock. Each side changes only its own words, under its own lock, and moves its
/// offset only once it is done with the record's bytes.
class tMsgQBuffer {
public:
   /// The size of the block with room for `bufferSize` bytes of records.
   static constexpr std::uint64_t blockSizeFor(u32 bufferSize)
   {
      return sizeof(tMsgQBuffer) + _roundUp(std::uint64_t{bufferSize}) + kGap;
   }

   explicit tMsgQBuffer(u32 blockSize) : _ringSize{u32(blockSize - sizeof(tMsgQBuffer))} {}

   u32 capacity() const { return _ringSize - kGap; }
   u32 freeSpace() const { return capacity() - _distance(_readOffset.load(), _writeOffset.load()); }
   bool isEmpty() const { return _readOffset.load() == _writeOffset.load(); }
   static bool fits(u32 size, u32 space) { return space >= kWord && size <= space - kWord; }
   void getSpaceInfo(u32* usedBytes, u32* freeBytes, u32* usedPercent, u32* freePercent) const;

   u32 storedBits() const { return _readerBits.load() | _writerBits.load(); }
   bool hasEnded() const { return (_writerBits.load() & kMsgQEndOfData) != 0; }
   void storeReaderBit(u32 bit) { _readerBits.store(_readerBits.load() | bit); }
   void storeWriterBit(u32 bit) { _writerBits.store(_writerBits.load() | bit); }

   /// The record must fit.
   void push(void const* data, u32 size)
   {
      u32 const record = _writeOffset.load();
      std::memcpy(_ring() + record, &size, kWord);
      _forEachPiece(record, size, [=](u8* piece, u32 done, u32 length) {
         std::memcpy(piece, static_cast<u8 const*>(data) + done, length);
      });
      _writeOffset.store(_following(record, size));
   }

   /// These need a record in the ring.
   u32 nextSize()
   {
      u32 size;
      std::memcpy(&size, _ring() + _readOffset.load(), kWord);
      return size;
   }

   void pop(void* buffer)
   {
      u32 const record = _readOffset.load();
      u32 const size = nextSize();
      _forEachPiece(record, size, [=](u8 const* piece, u32 done, u32 length) {
         std::memcpy(static_cast<u8*>(buffer) + done, piece, length);
      });
      _readOffset.store(_following(record, size));
   }

private:
   /// A word that the other side reads. There is one processor, so only the compiler could reorder the accesses.
   class tSharedWord {
   public:
      u32 load() const
      {
         u32 const value = _word.load(std::memory_order_relaxed);
         std::atomic_signal_fence(std::memory_order_acquire);
         return value;
      }

      void store(u32 value)
      {
         std::atomic_signal_fence(std::memory_order_release);
         _word.store(value, std::memory_order_relaxed);
      }

   private:
      std::atomic<u32> _word{0};
   };

   static constexpr u32 kWord = sizeof(u32);

   /// Always left free, so that equal offsets mean an empty ring and never a full one.
   static constexpr u32 kGap = kWord;

   template <typename T>
   static constexpr T _roundUp(T size)
   {
      return (size + kWord - 1) / kWord * kWord;
   }

   u8* _ring() { return reinterpret_cast<u8*>(this + 1); }
   u32 _distance(u32 from, u32 to) const { return to >= from ? to - from : _ringSize - from + to; }
   u32 _advance(u32 offset, u32 by) const { return by < _ringSize - offset ? offset + by : by - (_ringSize - offset); }
   u32 _following(u32 record, u32 size) const { return _advance(record, kWord + _roundUp(size)); }

   /// Visits the record's message in at most two pieces, before and after the end of the ring.
   void _forEachPiece(u32 record, u32 size, auto visit)
   {
      u32 const start = _advance(record, kWord);
      u32 const first = std::min(size, _ringSize - start);
      if (first > 0) visit(_ring() + start, 0, first);
      if (size > first) visit(_ring(), first, size - first);
   }

   tSharedWord _readOffset;
   tSharedWord _writeOffset;
   tSharedWord _readerBits;
   tSharedWord _writerBits;
   u32 const _ringSize;
};

static_assert(sizeof(tMsgQBuffer) == 20);
