#include "inf/tDevInfIndex.h"

#include <qvzor/text.h>

#include <bit>

namespace {

constexpr u32 kByteBits = 8;

/// Names read as lower case, and as NULs beyond their end.
u8 foldedAt(std::string_view name, u32 index)
{
   u8 const byte = index < name.size() ? u8(name[index]) : 0;
   return byte >= 'A' && byte <= 'Z' ? u8(byte - 'A' + 'a') : byte;
}

/// Bits are counted from the top of the first byte.
u32 bitAt(std::string_view name, u32 bit)
{
   return foldedAt(name, bit / kByteBits) >> (kByteBits - 1 - bit % kByteBits) & 1;
}

} // namespace

void tDevInfIndexBase::_add(char const* name, void* item, i32* status)
{
   if (!_root) {
      _root = _arena.create<tNode>(status, name, item);
      return;
   }

   std::string_view const added{name};
   std::string_view const nearest{_descend(added, u32(added.size()) + 1).name};
   u32 index = 0;
   for (; foldedAt(added, index) == foldedAt(nearest, index); ++index)
      if (index == added.size()) return;
   u32 const bit = index * kByteBits + u32(std::countl_zero(u8(foldedAt(added, index) ^ foldedAt(nearest, index))));

   tNode** link = &_root;
   while ((*link)->forksBefore(bit)) link = &(*link)->children[bitAt(added, (*link)->bit)];

   tNode* const leaf = _arena.create<tNode>(status, name, item);
   tNode* const fork = leaf ? _arena.create<tNode>(status, (*link)->name, (*link)->item, bit) : nullptr;
   if (!fork) return;

   u32 const side = bitAt(added, bit);
   fork->children[side] = leaf;
   fork->children[1 - side] = *link;
   *link = fork;
}

void* tDevInfIndexBase::_find(std::string_view name, bool whole) const
{
   if (!_root) return nullptr;

   u32 const length = u32(name.size());
   tNode const& node = _descend(name, whole ? length + 1 : length);
   if (zorStrniCmp(node.name, name.data(), length) != 0) return nullptr;
   return !whole || node.name[length] == '\0' ? node.item : nullptr;
}

/// The node below which all names share their first `length` bytes, and share them with `name` if any name does.
tDevInfIndexBase::tNode const& tDevInfIndexBase::_descend(std::string_view name, u32 length) const
{
   tNode const* node = _root;
   while (node->forksBefore(length * kByteBits)) node = node->children[bitAt(name, node->bit)];
   return *node;
}
