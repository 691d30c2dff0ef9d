// The plain-function forms of libraries and dispatchers.
#include <qvzor/dispatcher.h>

#include "util/isUsable.h"

namespace {

class tLibDispatcherForC final : public iLib::iDispatcher {
public:
   tLibDispatcherForC(char const* name, tLibDispatchFunction function, i32* status)
      : iDispatcher{name, status}, _function{function}
   {}

   i32 libDispatch(void* data) override { return _function(data); }

private:
   tLibDispatchFunction _function;
};

iLib::tParamLoad widen(tLibParamLoad const* parameter)
{
   return parameter ? iLib::tParamLoad{.address = parameter->address, .flags = parameter->flags} : iLib::tParamLoad{};
}

} // namespace

iLib* iLib_load(tLibParamLoad const* parameter, i32* status) { return libLoad(widen(parameter), status); }
u32 iLib_queryLoad(tLibParamLoad const* parameter, i32* status) { return libQueryLoad(widen(parameter), status); }
void iLib_unload(iLib* library, i32* status) { libUnload(library, status); }

void iLib_flush(iLib* library, i32* status)
{
   if (isUsable(library, status)) library->flush(status);
}

void* iLib_getFunction(iLib* library, char const* name, i32* status)
{
   return isUsable(library, status) ? library->getFunction(name, status) : nullptr;
}

u32 iLib_get(iLib* library, iLib::tAttrib attribute, i32* status)
{
   return isUsable(library, status) ? library->get(attribute, status) : 0;
}

void iLib_set(iLib* library, iLib::tAttrib attribute, u32 value, i32* status)
{
   if (isUsable(library, status)) library->set(attribute, value, status);
}

iLib::iDispatcherReference* iLib_getDispatcher(iLib* library, char const* name, i32* status)
{
   return isUsable(library, status) ? library->getDispatcher(name, status) : nullptr;
}

iLib::iDispatcher* iLib_exportDispatcher(char const* name, tLibDispatchFunction function, i32* callerStatus)
{
   tStatus status{callerStatus};
   if (status.failed()) return nullptr;

   tOwned<tLibDispatcherForC> dispatcher{new tLibDispatcherForC{name, function, status}};
   if (!dispatcher) return status.set(kStatusMemoryFull, nullptr);

   iLib::exportDispatcher(dispatcher.get(), status);
   return status.succeeded() ? dispatcher.release() : nullptr;
}

void iLib_unexportDispatcher(iLib::iDispatcher* dispatcher, i32* status)
{
   // An earlier error must not leave the deleted dispatcher on the list.
   tStatus own;
   iLib::unexportDispatcher(dispatcher, own);
   tStatus{status}.set(own.code());
   delete dispatcher;
}

i32 iLibDispatcherReference_call(iLib::iDispatcherReference* reference, void* data, u32 word1, u32 word2, i32* status)
{
   return isUsable(reference, status) ? (*reference)(data, word1, word2, status) : 0;
}

void iLibDispatcherReference_flush(iLib::iDispatcherReference* reference, i32* status)
{
   if (isUsable(reference, status)) reference->flush(status);
}

u32 iLibDispatcherReference_get(iLib::iDispatcherReference* reference, iLib::tAttrib attribute, i32* status)
{
   return isUsable(reference, status) ? reference->get(attribute, status) : 0;
}

void iLibDispatcherReference_set(iLib::iDispatcherReference* reference, iLib::tAttrib attribute, u32 value, i32* status)
{
   if (isUsable(reference, status)) reference->set(attribute, value, status);
}
