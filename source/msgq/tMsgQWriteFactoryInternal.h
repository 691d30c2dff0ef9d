#pragma once

#include <qvzor/core/tList.h>
#include <qvzor/msgQ.h>

class iSync;
class tMsgQWrite;

/// The list of all writers, and the "msgQ" rows of the init tables.
class tMsgQWriteFactoryInternal {
public:
   static i32 init(void*);

   /// Forgets the writers without deleting them: a library that is unloaded later may still destroy its own.
   static i32 cleanup(void*);

   /// The kernel is the only process, so there is nothing to do for one.
   static i32 initProc(void*) { return kStatusSuccess; }
   static i32 cleanupProc(void*) { return kStatusSuccess; }

private:
   friend class tMsgQWriteFactory;

   static tList<tMsgQWrite> _writeList;
   static iSync* _writeListLock; ///< Null while the service is down.
};
