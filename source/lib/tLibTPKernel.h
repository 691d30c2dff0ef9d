#pragma once

#include "lib/tLibTPLibrary.h"

/// The library that clients get: a module in the same kernel, whose dispatchers and sockets are called directly.
class tLibTPKernel final : public tLib {
public:
   /// Loads the module that an accepted address names. Construction and destruction need the library lock.
   tLibTPKernel(char const* address, i32* status) : _module{address, status} {}
   ~tLibTPKernel() override;

   iDispatcherReference* getDispatcher(char const* name, i32* status) override;
   void* getFunction(char const* name, i32* status) override { return _module.getFunction(name, status); }
   iLibSocket* createSocketByHandle(u32 listenerHandle, void* argument, u32 word, i32* status) override;
   iLibSocket* createSocketByName(char const* listenerName, void* argument, u32 word, i32* status) override;
   void destroySocket(iLibSocket*& socket, i32* status) override;
   i32 _callDispatcher(iDispatcher* dispatcher, void* data, u32 word1, u32 word2, i32* status) override;

private:
   class tKernelDispatcherReference;

   u32 _transport() const override { return kTransportKernel; }

   tList<tKernelDispatcherReference> _cache; ///< Every reference handed out, newest first.
   tLibTPLibrary _module;
};
