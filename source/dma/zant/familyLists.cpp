// The descriptor list of a family channel: filling it from buffers, and what a transfer changes in it.
#include <qvzor/core/tZANTFamilyChannel.h>

#include "bus/tAtomicCall.h"
#include "pimm/tPIMMmemoryManager.h"

namespace {

/// `offset` is added modulo 2^32, so its negative takes it off again.
void relocateLink(iSGLNode& node, u32 offset)
{
   node.setNextNodePhysicalAddress(node.getNextNodePhysicalAddress() + offset);
}

void relocate(iSGLNode& node, u32 offset)
{
   relocateLink(node, offset);
   if (!node.isSelfConfigNode()) node.setMemoryPhysicalAddress(node.getMemoryPhysicalAddress() + offset);
}

void relocate(iSGL& list, u32 offset)
{
   for (tSGLIterator node = list.begin(); !node.isEnd(); ++node) relocate(*node, offset);
}

void linkLastNodeTo(iSGL& list, tSGLIterator target)
{
   if (!list.isEmpty()) list.end().previous()->setNextNodePhysicalAddress(target->getNodePhysicalAddress());
}

} // namespace

void tZANTFamilyChannel::_setBufferSource(tDMABlockReference block, i32* status)
{
   _setBuffer(block, kDMAMemoryToDevice, status);
}

void tZANTFamilyChannel::_setBufferDestination(tDMABlockReference block, i32* status)
{
   _setBuffer(block, kDMADeviceToMemory, status);
}

void tZANTFamilyChannel::_setBuffer(tDMABlockReference block, tDMAAttrVal direction, i32* status)
{
   // The direction comes first because the older chip shapes the list by it. It is a setting of the words too, whose
   // own mark cannot tell: a client's write of it just before is cleared by this one.
   if (direction != _builtDirection) _needsBuild = true;
   _set(kDMAAttrDirection, direction, status);
   _makeScatterGatherList(block, status);
   if (_clientChoseMethod) return;

   _set(kDMAAttrSnapshotMethod, _allowsDARSnapshots ? kDMASnapshotDAR : kDMASnapshotMAR, status);
   _clientChoseMethod = false;
}

/// A block that is refused leaves the list empty, so that a start cannot run over the previous buffer.
void tZANTFamilyChannel::_makeScatterGatherList(tDMABlockReference block, i32* callerStatus)
{
   tStatus status{callerStatus};
   if (status.failed()) return;

   if (_currentList == _shortSlot)
      _currentList = _shortSlot = &_shortList;
   else
      _currentList = _longSlot = &_longList;

   _restoreList();
   _currentList->clear(status);
   status.set(tPIMMmemoryManager::getScatterGatherList(block.reference(), _currentList));
   _set(kDMAAttrBufferBytes, status.failed() ? 0 : block.getBlockSize(), nullptr);
}

void tZANTFamilyChannel::_setAppendedBuffer(tDMABlockReference block, i32* callerStatus)
{
   tStatus status{callerStatus};
   tSGLIterator const formerLast = _currentList->end().previous();
   u32 const formerLap = _getSamplesPerBuffer();

   // A chip in the last node has read its link, and goes round once more without the new one.
   bool const goesRoundWithout = _ringList == _currentList && !formerLast.isEnd() && _locateMAR().node == formerLast;
   status.set(tPIMMmemoryManager::getScatterGatherList(block.reference(), _currentList));
   if (_currentList->isEmpty()) _set(kDMAAttrBufferBytes, 0, nullptr);
   if (status.failed()) return;

   _set(kDMAAttrBufferBytes, _valueOf(kDMAAttrBufferBytes) + block.getBlockSize(), status);

   // A ring that goes round closes through the new last nodes, before the offset moves their links as it does the
   // others'.
   if (_ringList == _currentList) _extendRing(formerLap, goesRoundWithout, status);
   if (_relocatedList == _currentList) {
      for (tSGLIterator added = formerLast.next(); !added.isEnd(); ++added) relocate(*added, _addressOffset);
      if (!formerLast.isEnd()) relocateLink(*formerLast, _addressOffset);
   }

   // The pause lies at its sample of the longer list.
   if (u64 const pause = _valueOf(kDMAAttrPauseAtSample)) {
      u32 const formerPosition = _pausePosition;
      _placePause(pause, tStatus{});
      if (_pausePosition != formerPosition) _givePauseToChip(pause, tStatus{});
   }
}

void* tZANTFamilyChannel::_getScatterGatherList(i32*) { return _currentList; }

void tZANTFamilyChannel::_setScatterGatherList(void* list, i32* status)
{
   if (!list) return tStatus{status}.set(kStatusInvalidObject);

   _currentList = static_cast<iSGL*>(list);
   (_valueOf(kDMAAttrTransferMode) == kDMAShortDescriptors ? _shortSlot : _longSlot) = _currentList;
}

void tZANTFamilyChannel::_setTransferMode(tDMAAttrVal mode, i32* status)
{
   if (mode == kDMAShortDescriptors) _set(kDMAAttrScatterGatherList, _shortSlot, status);
   if (mode == kDMALongDescriptors) _set(kDMAAttrScatterGatherList, _longSlot, status);
}

/// Its lap now ends with the new nodes, and those that it has gone round so far keep their length, as does the one that
/// it goes round without them.
void tZANTFamilyChannel::_extendRing(u32 formerLap, bool goesRoundWithout, i32* status)
{
   _prepareRing(status);
   tAtomicCall rebase{[&] {
      _marBase += _marRollovers * formerLap;
      _marRollovers = 0;
      if (goesRoundWithout) _marShortLap = formerLap;
      ++_positionEpoch;
      return kStatusSuccess;
   }};
   _bus->runAtomicOperation(rebase, nullptr);
   _closeRing();
}

void tZANTFamilyChannel::_closeRing()
{
   linkLastNodeTo(*_currentList, _currentList->begin());
   _ringList = _currentList;
}

void tZANTFamilyChannel::_relocateList()
{
   if (_addressOffset == 0) return;

   relocate(*_currentList, _addressOffset);
   _relocatedList = _currentList;
}

/// Takes back the offset and the ring's closure, which last only as long as a transfer.
void tZANTFamilyChannel::_restoreList()
{
   // A list that a client has replaced with another may be gone.
   auto const isAlive = [this](iSGL* list) {
      return list == _currentList || list == &_shortList || list == &_longList;
   };

   if (isAlive(_relocatedList)) relocate(*_relocatedList, -_addressOffset);
   if (isAlive(_ringList)) linkLastNodeTo(*_ringList, _ringList->end());
   _relocatedList = _ringList = nullptr;
}
