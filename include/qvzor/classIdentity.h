// Casts that work between modules, where the compiler's run-time type information does not.
//
// A class is identified by the address of its `___classID`:
//
//     auto* usb = static_cast<iUSBDeviceDescriptor*>(any->___CPPKRLDynamicCast(&iUSBDeviceDescriptor::___classID));
//
// The result is the object when it is of that class or of one derived from it, and otherwise null.
#pragma once

#include <qvzor/types.h>

/// Inheritance is single throughout, so an object has the same address as any of its classes.
template <typename tClass>
bool isOfClass(void* const* identity)
{
   if constexpr (std::is_void_v<tClass>)
      return false;
   else
      return identity == &tClass::___classID || isOfClass<typename tClass::tIdentityBase>(identity);
}

/// Opens the body of a class that takes part. `tBase` is its single base, or `void`. One module defines `___classID`.
#define QVZOR_CLASS_IDENTITY(tClass, tBase)                                                                            \
public:                                                                                                                \
   using tIdentityBase = tBase;                                                                                        \
   static void* ___CPPKRLCast(tClass* object, void* const* identity)                                                   \
   {                                                                                                                   \
      return isOfClass<tClass>(identity) ? object : nullptr;                                                           \
   }                                                                                                                   \
   static void const* ___CPPKRLCast(tClass const* object, void* const* identity)                                       \
   {                                                                                                                   \
      return isOfClass<tClass>(identity) ? object : nullptr;                                                           \
   }                                                                                                                   \
   virtual void* ___CPPKRLDynamicCast(void* const* identity) { return ___CPPKRLCast(this, identity); }                 \
   virtual void const* ___CPPKRLDynamicCast(void* const* identity) const { return ___CPPKRLCast(this, identity); }     \
   static void* ___classID
