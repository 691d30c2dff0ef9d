// Libraries: how one module loads another and reaches what it offers.
//
//    iLib* library = libLoad({.address = "zorktp://localhost/filter"}, status);
//    ...
//    libUnload(library, nullptr);
//
// Tasks only. One lock is held for the whole of a load or an unload; the module's own start-up and shutdown code may
// use these services meanwhile, but other tasks wait.
#pragma once

#include <qvzor/status.h>

class iLibSocket;

class iLib {
public:
   /// Defined in <qvzor/dispatcher.h>.
   class iDispatcher;
   class iDispatcherReference;

   /// A library has only the second, a dispatcher reference only the first.
   enum tAttrib : u32 { kAttribCallKind = 0, kAttribTransport = 1 };

   static constexpr u32 kCallKindDirect = 0x80000000;
   static constexpr u32 kTransportModule = 0x80000002;
   static constexpr u32 kTransportKernel = 0x80000003;

   /// With both of these bits a library that is already loaded is loaded again, with statics of its own.
   static constexpr u32 kLoadNewInstance = 0x80010000;

   struct tParamLoad {
      u32 version = 1;

      /// "zorktp://localhost/" or "zorltp://localhost/" and a name. A name with a slash is the module file's path,
      /// as the operating system resolves it. Any other gets ".out" unless it has it, and is looked for in the
      /// current folder and then in "/c/kelda/system/", which is where an installed library lies.
      char const* address = nullptr;
      u32 flags = 0;
   };

   /// Offers a dispatcher to the clients of every library; it stays the caller's. kStatusDispatcherExists when its
   /// name is taken.
   static void exportDispatcher(iDispatcher* dispatcher, i32* status);

   /// Withdraws it. References to it still lead to it, and calls in progress are not waited for. Success replaces a
   /// warning in the status.
   static void unexportDispatcher(iDispatcher* dispatcher, i32* status);

   /// 1 while it is exported; else 0 and kStatusInvalidObject.
   static u32 isValidDispatcher(iDispatcher* dispatcher, i32& status);

   virtual ~iLib() = default;

   virtual void flush(i32* status) = 0;

   /// A reference that belongs to the library and lives as long. kStatusInvalidObject for an unknown name.
   virtual iDispatcherReference* getDispatcher(char const* name, i32* status) = 0;

   /// Searches all modules and the operating system. kStatusSymbolNotFound for an unknown name, or that of data.
   virtual void* getFunction(char const* name, i32* status) = 0;

   virtual u32 get(tAttrib attribute, i32* status) = 0;
   virtual void set(tAttrib attribute, u32 value, i32* status) = 0;

   /// `argument` and `word` go to the listener. kStatusSocketFailed when there is no such listener, or it refuses.
   virtual iLibSocket* createSocketByHandle(u32 listenerHandle, void* argument, u32 word, i32* status) = 0;
   virtual iLibSocket* createSocketByName(char const* listenerName, void* argument, u32 word, i32* status) = 0;

   /// Waits for the calls in progress, then destroys the socket and clears the pointer, whatever the status.
   virtual void destroySocket(iLibSocket*& socket, i32* status) = 0;
};

/// The answer of `libQueryLoad` for an address that can be loaded.
inline constexpr u32 kLibLoadable = 2;

/// Checks the address and loads nothing. kStatusNotSupported for another host or the scheme "zorptp",
/// kStatusMalformedAddress for anything else that is wrong.
u32 libQueryLoad(iLib::tParamLoad const& parameter, i32* status);

/// The library of that address, compared without regard to case, with one more reference. kStatusModuleNotFound when
/// its module cannot be loaded or reports a failed start.
iLib* libLoad(iLib::tParamLoad const& parameter, i32* status);

/// Drops a reference; the last unloads the module. Success replaces a warning in the status.
void libUnload(iLib* library, i32* status);

/// For a module's start-up code: an error makes its `libLoad` fail. Outside any `libLoad`, an error aborts.
void libSetSSPackageClientLoadStatus(i32 status);

extern "C" {

struct tLibParamLoad {
   char const* address;
   u32 flags;
};

iLib* iLib_load(tLibParamLoad const* parameter, i32* status);
u32 iLib_queryLoad(tLibParamLoad const* parameter, i32* status);
void iLib_unload(iLib* library, i32* status);
void iLib_flush(iLib* library, i32* status);
iLib::iDispatcherReference* iLib_getDispatcher(iLib* library, char const* name, i32* status);
void* iLib_getFunction(iLib* library, char const* name, i32* status);
u32 iLib_get(iLib* library, iLib::tAttrib attribute, i32* status);
void iLib_set(iLib* library, iLib::tAttrib attribute, u32 value, i32* status);
}
