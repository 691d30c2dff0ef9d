#pragma once

#include <vx/result.h>

namespace nVx {

/// An absent function reads all ones, with success.
int pciConfigInByte(int bus, int device, int function, int offset, std::uint8_t* value);
int pciConfigInWord(int bus, int device, int function, int offset, std::uint16_t* value);
int pciConfigInLong(int bus, int device, int function, int offset, std::uint32_t* value);
int pciConfigOutByte(int bus, int device, int function, int offset, std::uint8_t value);
int pciConfigOutWord(int bus, int device, int function, int offset, std::uint16_t value);
int pciConfigOutLong(int bus, int device, int function, int offset, std::uint32_t value);

using tInterruptHandler = void (*)(std::uintptr_t parameter);

/// Lines are level-triggered and shared: all handlers of a vector are called for as long as its line is raised.
int pciIntConnect(int vector, tInterruptHandler handler, std::uintptr_t parameter);
int pciIntDisconnect2(int vector, tInterruptHandler handler, std::uintptr_t parameter);

} // namespace nVx
