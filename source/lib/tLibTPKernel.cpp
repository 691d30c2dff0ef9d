#include "lib/tLibTPKernel.h"

#include <qvzor/string.h>

#include "lib/tLibSocketData.h"
#include "lib/tServiceLock.h"

#include <utility>

namespace {

/// The client's end of a socket. It holds only a handle, so it can outlive the serving end.
class tLibSendSocketTPKernel final : public iLibSocket {
public:
   void operator()(void* input, u32 inputSize, void* output, u32 outputSize, u32* count, u32 word1, u32 word2,
                   i32* status) override
   {
      tLibSocketData::sendSocket(handle, input, inputSize, output, outputSize, count, word1, word2, status);
   }

   u32 handle = 0;
};

iLibSocket* connect(char const* listenerName, u32 listenerHandle, void* argument, u32 word, i32* callerStatus)
{
   tStatus status{callerStatus};
   if (status.failed()) return nullptr;

   tOwned<tLibSendSocketTPKernel> socket{new tLibSendSocketTPKernel};
   if (!socket) return status.set(kStatusMemoryFull, nullptr);

   socket->handle = tLibSocketData::createSocket(listenerName, listenerHandle, argument, word, status);
   return status.succeeded() ? socket.release() : nullptr;
}

} // namespace

class tLibTPKernel::tKernelDispatcherReference final : public tDispatcherReference, public tListLink {
public:
   tKernelDispatcherReference(tLib& library, iDispatcher* exported)
      : tDispatcherReference{library, exported}, name{exported->getName()}
   {}

   void set(tAttrib attribute, u32 /*value*/, i32* status) override { get(attribute, status); }

   u32 get(tAttrib attribute, i32* callerStatus) override
   {
      tStatus status{callerStatus};
      if (attribute != kAttribCallKind) status.set(kStatusInvalidAttribute);
      return status.succeeded() ? kCallKindDirect : 0;
   }

   /// A copy, since the dispatcher may be gone before the reference is.
   tSSString const name;
};

tLibTPKernel::~tLibTPKernel()
{
   for (tKernelDispatcherReference& reference : _cache) {
      reference.unlink();
      delete &reference;
   }
}

iLib::iDispatcherReference* tLibTPKernel::getDispatcher(char const* name, i32* callerStatus)
{
   tStatus status{callerStatus};
   tServiceLock held{_mutex, status};
   if (!name) status.set(kStatusInvalidObject);
   if (status.failed()) return nullptr;

   // A cached reference outlives the export, but not a new one of that name: its own dispatcher may have been freed.
   iDispatcher* const exported = _findDispatcher(name);
   auto* const cached = _cache.find([name](auto const& reference) { return reference.name == name; });
   if (cached && (!exported || exported == cached->dispatcher())) return cached;
   if (!exported) return status.set(kStatusInvalidObject, nullptr);

   tOwned<tKernelDispatcherReference> reference{new tKernelDispatcherReference{*this, exported}};
   if (!reference || reference->name.failed()) return status.set(kStatusMemoryFull, nullptr);

   _cache.prepend(*reference);
   return reference.release();
}

iLibSocket* tLibTPKernel::createSocketByHandle(u32 listenerHandle, void* argument, u32 word, i32* status)
{
   return connect(nullptr, listenerHandle, argument, word, status);
}

iLibSocket* tLibTPKernel::createSocketByName(char const* listenerName, void* argument, u32 word, i32* status)
{
   return connect(listenerName, 0, argument, word, status);
}

void tLibTPKernel::destroySocket(iLibSocket*& socket, i32* status)
{
   if (!socket) return;

   // An earlier error must not leave the serving end behind, with nobody to name it.
   tStatus own;
   tLibSocketData::destroySocket(static_cast<tLibSendSocketTPKernel*>(socket)->handle, own);
   tStatus{status}.set(own.code());
   delete std::exchange(socket, nullptr);
}

i32 tLibTPKernel::_callDispatcher(iDispatcher* dispatcher, void* data, u32, u32, i32* status)
{
   return tStatus{status}.failed() ? 0 : dispatcher->libDispatch(data);
}
