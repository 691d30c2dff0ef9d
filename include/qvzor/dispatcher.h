// Dispatchers: the named entry points that a library offers. Their names are case-sensitive and system-wide.
//
// A call runs in the client's task and takes no lock, so a dispatcher must outlive every call that may still reach it.
#pragma once

#include <qvzor/lib.h>
#include <qvzor/new.h>

/// The serving side. Derive from it, and hand the object to `iLib::exportDispatcher`.
class iLib::iDispatcher {
public:
   /// Copies the name. kStatusInvalidObject for null.
   iDispatcher(char const* name, i32* status);
   virtual ~iDispatcher() = default;

   virtual i32 libDispatch(void* data) = 0;

   /// Null if construction failed.
   char const* getName() const { return _name.get(); }

private:
   tOwned<char> _name;
};

/// The client's side, from `iLib::getDispatcher`.
class iLib::iDispatcherReference {
public:
   virtual ~iDispatcherReference() = default;

   /// Returns what the dispatcher makes of `data`. The two words do not reach it.
   virtual i32 operator()(void* data, u32 word1, u32 word2, i32* status) = 0;

   virtual void flush(i32* status) = 0;
   virtual void set(tAttrib attribute, u32 value, i32* status) = 0;
   virtual u32 get(tAttrib attribute, i32* status) = 0;
};

extern "C" {

using tLibDispatchFunction = i32 (*)(void* data);

/// Makes and exports a dispatcher that calls `function`.
iLib::iDispatcher* iLib_exportDispatcher(char const* name, tLibDispatchFunction function, i32* status);

/// Unexports the dispatcher and deletes it, whatever the status.
void iLib_unexportDispatcher(iLib::iDispatcher* dispatcher, i32* status);

i32 iLibDispatcherReference_call(iLib::iDispatcherReference* reference, void* data, u32 word1, u32 word2, i32* status);
void iLibDispatcherReference_flush(iLib::iDispatcherReference* reference, i32* status);
u32 iLibDispatcherReference_get(iLib::iDispatcherReference* reference, iLib::tAttrib attribute, i32* status);
void iLibDispatcherReference_set(iLib::iDispatcherReference* reference, iLib::tAttrib attribute, u32 value,
                                 i32* status);
}
