#pragma once

#include <qvzor/core/tList.h>
#include <qvzor/dispatcher.h>

class iSync;

/// The base of the transports, and the home of what all libraries share.
class tLib : public iLib {
public:
   class tDispatcherReference;
   struct tLibraryEntry;
   struct tDispatcherEntry;

   static i32 init(void*);

   /// Unloads every library, and withdraws every dispatcher that is then left.
   static i32 cleanup(void*);

   /// The library's name in an address that `libQueryLoad` accepts.
   static char const* _nameIn(char const* address);

   /// The dispatcher that is exported under that name, or null. The caller holds the lock.
   static iDispatcher* _findDispatcher(char const* name);

   /// A transport has one attribute, which cannot be written, and buffers nothing.
   void flush(i32* /*status*/) override {}
   u32 get(tAttrib attribute, i32* status) override;
   void set(tAttrib attribute, u32 value, i32* status) override;

   virtual i32 _callDispatcher(iDispatcher* dispatcher, void* data, u32 word1, u32 word2, i32* status) = 0;

   /// Guards both lists, the transports' caches, and every load and unload. Its holder may take it again.
   static iSync* _mutex;

   /// Both newest first.
   static tList<tLibraryEntry> _libraryList;
   static tList<tDispatcherEntry> _dispatcherList;

protected:
   virtual u32 _transport() const = 0;
};

struct tLib::tDispatcherEntry : tListLink {
   explicit tDispatcherEntry(iDispatcher* exported) : dispatcher{exported} {}

   iDispatcher* dispatcher;
};

/// Calls a dispatcher by way of the library that made the reference.
class tLib::tDispatcherReference : public iDispatcherReference {
public:
   tDispatcherReference(tLib& library, iDispatcher* dispatcher) : _library{library}, _dispatcher{dispatcher} {}

   i32 operator()(void* data, u32 word1, u32 word2, i32* status) override
   {
      return _library._callDispatcher(_dispatcher, data, word1, word2, status);
   }

   void flush(i32* status) override { _library.flush(status); }

   iDispatcher* dispatcher() const { return _dispatcher; }

private:
   tLib& _library;
   iDispatcher* _dispatcher;
};
