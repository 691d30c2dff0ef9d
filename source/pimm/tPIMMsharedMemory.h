#pragma once

#include "pimm/osMemory.h"

#include <qvzor/core/tList.h>

class tPIMMsharedMemoryNameTable;
struct tPIMMsharedMemoryRecord;

/// One open of a named block.
struct tPIMMsharedMemoryOpenNode : tListLink {
   tPIMMsharedMemoryOpenNode(tPIMMsharedMemoryRecord& opened, u32 opener) : record{opened}, processId{opener} {}

   tPIMMsharedMemoryRecord& record;
   u32 processId;
};

/// The names of shared blocks and who has them open. It neither allocates nor frees the blocks themselves. The
/// operations take the memory manager's mutex, and those with a result return a status.
class tPIMMsharedMemory {
public:
   i32 _createNameTable();
   void _destroyNameTable();

   /// Opens the block of that name into `block`. For a new name with kMemSharedCreate an empty `block` gives
   /// kWarningCreated, upon which the caller comes back with a block to enter under the name.
   i32 _openSharedMemory(char const* name, u32 size, tMemSharedMemoryFlags flags, tAddressKind kind,
                         tMemBlockReferenceBase& block);

   /// kWarningRemoved for the last open, upon which the caller frees the block.
   i32 _closeSharedMemory(tMemBlockReferenceBase block);

   /// Closes all opens of the kernel's blocks, or those that one process has of blocks of another kind.
   void _closeAllSharedMemory(tAddressKind kind, u32 processId);

private:
   i32 _enter(char const* name, u32 size, tAddressKind kind, tMemBlockReferenceBase block);
   i32 _addOpen(tPIMMsharedMemoryRecord& record);
   static i32 _close(tPIMMsharedMemoryOpenNode& open);

   tPIMMsharedMemoryNameTable* _names = nullptr;
   tList<tPIMMsharedMemoryOpenNode> _opens;
};
