#pragma once

#include "lib/zorlib.h"

/// The transport that owns one loaded module. It finds functions, but serves neither dispatchers nor sockets.
class tLibTPLibrary final : public tLib {
public:
   /// Loads the module that an accepted address names. Construction and destruction need the library lock.
   tLibTPLibrary(char const* address, i32* status);
   ~tLibTPLibrary() override;
   tLibTPLibrary(tLibTPLibrary const&) = delete;
   tLibTPLibrary& operator=(tLibTPLibrary const&) = delete;

   void* getFunction(char const* name, i32* status) override;

   iDispatcherReference* getDispatcher(char const*, i32* status) override { return _refuse(status); }
   iLibSocket* createSocketByHandle(u32, void*, u32, i32* status) override { return _refuse(status); }
   iLibSocket* createSocketByName(char const*, void*, u32, i32* status) override { return _refuse(status); }
   void destroySocket(iLibSocket*&, i32* status) override { _refuse(status); }

   i32 _callDispatcher(iDispatcher*, void*, u32, u32, i32* status) override
   {
      _refuse(status);
      return 0;
   }

private:
   static std::nullptr_t _refuse(i32* status) { return tStatus{status}.set(kStatusNotSupported, nullptr); }

   u32 _transport() const override { return kTransportModule; }
   void _unloadModule(i32* status);

   void* _moduleId = nullptr;
};
