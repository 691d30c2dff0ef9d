// Casts that work between modules, where the compiler's run-time type information does not.
//
// A class is identified by the address of its `___classID`:
//
//     auto* usb = static_cast<iUSBDeviceDescriptor*>(any->___CPPKRLDynamicCast(&iUSBDeviceDescriptor::___classID));
//
// The result is the object when it is of that class or of one derived from it, and otherwise null.
#pragma once

#include <qvzor/types.h>

/// Opens the body of a class that takes part. `tBase` is its single base, or `void`.
#define QVZOR_CLASS_IDENTITY(tClass, tBase)                                                                            \
public:                                                                                                                \
   using tIdentityBase = tBase;                                                                                        \
   static void* ___classID;                                                                                            \
   static void* ___CPPKRLCast(tClass* object, void* const* identity);                                                  \
   static void const* ___CPPKRLCast(tClass const* object, void* const* identity);                                      \
   virtual void* ___CPPKRLDynamicCast(void* const* identity);                                                          \
   virtual void const* ___CPPKRLDynamicCast(void* const* identity) const
