#include "msgq/tMsgQWrite.h"
#include "msgq/tMsgQWriteFactoryInternal.h"

#include <utility>

constinit tList<tMsgQWrite> tMsgQWriteFactoryInternal::_writeList;
iSync* tMsgQWriteFactoryInternal::_writeListLock = nullptr;

namespace {

bool isSupported(tMsgQWriterKind kind)
{
   return kind == kMsgQWriterUserMode || kind == kMsgQWriterKernelMode || kind == kMsgQWriterAnyContext;
}

bool namesAReader(tMsgQBoundaryHandle const& handle)
{
   return handle.bufferAddress != 0 && handle.dataEvent.object && handle.spaceEvent.object;
}

} // namespace

i32 tMsgQWriteFactoryInternal::init(void*)
{
   tStatus status;
   _writeListLock = syncOpen({.species = iSync::kMutex}, status);
   return status.code();
}

i32 tMsgQWriteFactoryInternal::cleanup(void*)
{
   {
      tScopedLock held{_writeListLock};
      for (tMsgQWrite& writer : _writeList) writer.unlink();
   }
   syncClose(std::exchange(_writeListLock, nullptr));
   return kStatusSuccess;
}

iMsgQWrite* tMsgQWriteFactory::create(tParam const& param, i32* callerStatus)
{
   tStatus status{callerStatus};
   if (!isSupported(param.kind)) status.set(kStatusNotSupported);
   if (!namesAReader(param.handle)) status.set(kStatusInvalidObject);
   if (!tMsgQWriteFactoryInternal::_writeListLock) status.set(kStatusNotAvailable);
   if (status.failed()) return nullptr;

   tOwned<tMsgQWrite> writer{new tMsgQWrite{param.handle, status}};
   if (!writer) status.set(kStatusMemoryFull);
   if (status.failed()) return nullptr;

   tScopedLock held{tMsgQWriteFactoryInternal::_writeListLock};
   if (!held.isHeld()) return status.set(kStatusOSError, nullptr);

   tMsgQWriteFactoryInternal::_writeList.append(*writer);
   return writer.release();
}

void tMsgQWriteFactory::destroy(iMsgQWrite* writer, i32*)
{
   if (!writer) return;

   {
      tScopedLock held{tMsgQWriteFactoryInternal::_writeListLock};
      static_cast<tMsgQWrite*>(writer)->unlink();
   }
   delete writer;
}
