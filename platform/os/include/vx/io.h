// Access to device registers, which are little-endian. Values are in the processor's order.
#pragma once

#include <vx/result.h>

namespace nVx {

std::uint8_t sysInByte(std::uint32_t port);
std::uint16_t sysInWord(std::uint32_t port);
std::uint32_t sysInLong(std::uint32_t port);
void sysOutByte(std::uint32_t port, std::uint8_t value);
void sysOutWord(std::uint32_t port, std::uint16_t value);
void sysOutLong(std::uint32_t port, std::uint32_t value);

/// Every access to a memory window goes through these. On the processor each is one load or store; the wider ones are
/// byte-reversed, with the I/O barrier before a load and after a store.
std::uint8_t registerRead8(std::uint32_t address);
std::uint16_t registerRead16(std::uint32_t address);
std::uint32_t registerRead32(std::uint32_t address);
void registerWrite8(std::uint32_t address, std::uint8_t value);
void registerWrite16(std::uint32_t address, std::uint16_t value);
void registerWrite32(std::uint32_t address, std::uint32_t value);

/// Orders the accesses before it and after it as a device sees them.
inline void ioBarrier()
{
#ifdef __powerpc__
   __asm__ volatile("eieio" ::: "memory");
#else
   __asm__ volatile("" ::: "memory");
#endif
}

} // namespace nVx
