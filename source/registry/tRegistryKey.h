#pragma once

#include <qvzor/vector.h>

#include "registry/iRegistryKey.h"

class tRegistryKey : public iRegistryKey {
public:
   /// The head of one block, in which the name and the data follow.
   struct tRegistryValue {
      enum tType : u32 { kString, kBinary, kNumber };

      char const* name;
      u8 const* data;
      u32 size;
      tType type;
   };

   explicit tRegistryKey(i32* status);

   void setValue(char const* name, void const* data, u32 size, i32* status) override;
   void setValue(char const* name, char const* text, i32* status) override;
   void setValue(char const* name, u32 value, i32* status) override;
   u32 getValueSize(char const* name, i32* status) const override;
   void* getValueAsBinary(char const* name, void* buffer, u32 bufferSize, u32* size, i32* status) const override;
   void getValueAsString(char const* name, tSSString* text, i32* status) const override;
   u32 getValueAsU32(char const* name, i32* status) const override;
   void* getAndAllocate(char const* name, u32* size, i32* status) const override;
   void freeValueData(void* data) const override;

   virtual void _setValue(char const* name, void const* data, u32 size, tRegistryValue::tType type, i32* status);
   virtual void* _getValueAsBinary(char const* name, void* buffer, u32 bufferSize, tRegistryValue::tType type,
                                   u32* size, i32* status) const;

   /// Visits the key's own values in the order of their last setting.
   void forEachValue(auto visit) const
   {
      for (tOwned<tRegistryValue> const& value : _values)
         if (value) visit(*value);
   }

private:
   tRegistryValue const* _find(char const* name) const;
   u32 _positionOf(char const* name) const;
   u32 _slotOf(char const* name) const;
   bool _makeRoomInIndex();
   void _dropReplaced();
   void _fillIndex();

   /// A value that is set again leaves a null in its place until more than half of the places are null, so that
   /// setting costs no move of the values after it.
   tSSVector<tOwned<tRegistryValue>> _values;
   u32 _replaced = 0;

   /// Finds a value by the hash of its name. Each slot holds a position in `_values` plus one, or 0; those of replaced
   /// values stay until the index is filled again, and at most half of the slots are taken.
   tSSVector<u32> _index;
   u32 _indexed = 0;
};

/// A key that looks among its own values first and then asks its children, in order. Setters write its own values.
class tRegistryKeyCollection : public tRegistryKey {
public:
   explicit tRegistryKeyCollection(i32* status);

   /// The child stays the caller's, and must outlive the collection's use.
   void addKey(tRegistryKey const* key, i32* status);

   u32 getValueSize(char const* name, i32* status) const override;
   void* _getValueAsBinary(char const* name, void* buffer, u32 bufferSize, tRegistryValue::tType type, u32* size,
                           i32* status) const override;

private:
   template <typename tAskSelf, typename tAskChild>
   auto _firstAnswer(tAskSelf askSelf, tAskChild askChild, i32* status) const;

   tSSVector<tRegistryKey const*> _children;
};
