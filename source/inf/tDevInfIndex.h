#pragma once

#include "inf/tDevInfArena.h"

/// What a `tDevInfIndex` does without knowing the type of its items.
///
/// It is a crit-bit tree: each fork tests the first bit in which the names below it differ. A lookup therefore costs
/// no more than the length of the name, whatever names a file holds, and finds prefixes as easily as whole names.
class tDevInfIndexBase {
protected:
   explicit tDevInfIndexBase(tDevInfArena& arena) : _arena{arena} {}

   void _add(char const* name, void* item, i32* status);
   void* _find(std::string_view name, bool whole) const;

private:
   /// A leaf has no children. A fork carries the name and the item of the earliest leaf below it.
   struct tNode {
      char const* name;
      void* item;
      u32 bit = 0;
      tNode* children[2] = {};

      bool forksBefore(u32 limit) const { return children[0] && bit < limit; }
   };

   tNode const& _descend(std::string_view name, u32 length) const;

   tDevInfArena& _arena;
   tNode* _root = nullptr;
};

/// Finds items by name, without regard to case. It lives in an arena, and keeps the pointers that it is given.
template <typename T>
class tDevInfIndex : tDevInfIndexBase {
public:
   explicit tDevInfIndex(tDevInfArena& arena) : tDevInfIndexBase{arena} {}

   /// A name that is already there keeps its first item.
   void add(char const* name, T* item, i32* status) { _add(name, item, status); }

   T* find(std::string_view name) const { return static_cast<T*>(_find(name, true)); }

   /// The item that was added first of those whose names begin with `prefix`.
   T* findByPrefix(std::string_view prefix) const { return static_cast<T*>(_find(prefix, false)); }
};
