#pragma once

#include <qvzor/string.h>

/// Named, typed values, held in memory only. Names match without regard to case. It takes no lock.
///
/// A getter reports a missing name or a wrong type as kStatusInvalidValue; those that first ask for the size report a
/// missing name as `getValueSize` does.
class iRegistryKey {
public:
   virtual ~iRegistryKey() = default;

   /// Store a binary value, a text and a number. Each replaces a value of the same name.
   virtual void setValue(char const* name, void const* data, u32 size, i32* status) = 0;
   virtual void setValue(char const* name, char const* text, i32* status) = 0;
   virtual void setValue(char const* name, u32 value, i32* status) = 0;

   /// kStatusInvalidObject for a missing name.
   virtual u32 getValueSize(char const* name, i32* status) const = 0;

   /// Reads a value of any type and returns `buffer`; kStatusBadSize when it does not fit. `size` may be null.
   virtual void* getValueAsBinary(char const* name, void* buffer, u32 bufferSize, u32* size, i32* status) const = 0;

   virtual void getValueAsString(char const* name, tSSString* text, i32* status) const = 0;

   /// Reads a number, or a binary value of up to four bytes, least significant byte first. Numbers are stored most
   /// significant byte first, so they read back reversed; INF files are written for that.
   virtual u32 getValueAsU32(char const* name, i32* status) const = 0;

   /// A copy of a value of any type, to be given to `freeValueData`.
   virtual void* getAndAllocate(char const* name, u32* size, i32* status) const = 0;
   virtual void freeValueData(void* data) const = 0;
};
