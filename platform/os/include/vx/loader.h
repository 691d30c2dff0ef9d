#pragma once

#include <vx/result.h>

namespace nVx {

struct tModule;
using tModuleId = tModule*;

/// Enters the module's global symbols in the system symbol table.
inline constexpr int kLoadGlobalSymbols = 8;

/// Makes a fresh instance of the module in an open file and runs its static constructors in the calling task.
/// Null on failure.
tModuleId loadModule(int descriptor, int options);

/// Runs the module's static destructors in the calling task and removes it.
int unldByModuleId(tModuleId module, int options);

struct tSymbolTable;
extern tSymbolTable* const sysSymTbl;

using tSymbolType = std::uint8_t;
inline constexpr tSymbolType kSymbolCode = 0x04;
inline constexpr tSymbolType kSymbolData = 0x08;

/// Finds the newest symbol of that name, if its type equals `wanted` in the bits of `mask`.
int symFindByNameAndType(tSymbolTable* table, char const* name, void** value, tSymbolType* type, tSymbolType wanted,
                         tSymbolType mask);

} // namespace nVx
