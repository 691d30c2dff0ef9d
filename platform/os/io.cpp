// The processor's accesses to memory windows, ports and configuration space.
#include "hardware/tPciBus.h"
#include "os/kernel.h"
#include "os/tAddressRange.h"
#include "os/tFiber.h"

#include <vx/io.h>
#include <vx/pci.h>

#include <dlfcn.h>
#include <sys/mman.h>

using namespace nSim;

namespace {

constexpr std::uint32_t kRoomForWindows = 256 << 20;
constexpr tDuration kAccessTime{250};

/// Never destroyed: a model's windows may outlive every static.
tAddressRange& sWindowSpace = *new tAddressRange{kRoomForWindows};

/// No two windows share a page, so one load finds the window of an address.
tMemoryWindow* sWindowOfPage[(1ull << 32) / kPageSize];

// Whole pages are taken, which keeps windows from sharing one. A base of 0 means that no space is
// left, and the run stops.
std::uint32_t takeWindowSpace(std::uint32_t size)
{
   std::uint32_t const base = sWindowSpace.take(roundUp(size, kPageSize), roundUp(size, kPageSize));
   if (!base) stopRun("there is no room for a window of " + std::to_string(size) + " bytes");
   return base;
}

// A null owner frees the pages. With pages of 4 KiB, a window of 0x1800 bytes fills 2 entries, so
// the unused tail of its last page also leads to the window, and `answers` has to turn it away.
void assignPages(tMemoryWindow const& window, tMemoryWindow* owner)
{
   std::fill_n(sWindowOfPage + window.base / kPageSize, roundUp(window.size, kPageSize) / kPageSize, owner);
}

// Other code may run at the switch point, so callers look up the window after this and not before.
void beginAccess()
{
   spend(kAccessTime);
   switchPoint();
}

bool answers(tMemoryWindow const& window, std::uint32_t address, unsigned size)
{
   // In a window of 0x100 bytes, 2 bytes at offset 0xFE end at 0x100 and are answered, while 4
   // bytes there end at 0x102 and are not.
   return window.decoding && address - window.base + size <= window.size;
}

[[gnu::noinline]] std::uint32_t readModel(tMemoryWindow const& window, std::uint32_t address, unsigned size)
{
   tHardwareScope const scope;
   // Models see offsets from the start of the window, so they need not know where it lies.
   return window.registers->read(address - window.base, size);
}

[[gnu::noinline]] void writeModel(tMemoryWindow const& window, std::uint32_t address, unsigned size,
                                  std::uint32_t value)
{
   tHardwareScope const scope;
   window.registers->write(address - window.base, size, value);
}

/// Unlike a bus master, the processor also reaches stacks and static data.
[[gnu::noinline]] bool isMemory(std::uint32_t address, unsigned size)
{
   Dl_info image;
   // dladdr recognises the images of the program and its libraries, and with them static data. The
   // size counts for allocated blocks; the other two tests look at the first byte.
   return isAllocatedMemory(address, size) || tFiber::isStackAddress(address) || dladdr(pointerTo(address), &image);
}

/// Where neither a device nor memory answers, a read gives all ones and a write is lost.
template <typename T>
T readMemory(std::uint32_t address)
{
   beginAccess();
   tMemoryWindow const* const window = sWindowOfPage[address / kPageSize];
   // A page that belongs to a window is judged by that window alone, so one that is not decoding
   // reads as all ones: 0xFF for a byte, 0xFFFF for a word.
   if (window ? !answers(*window, address, sizeof(T)) : !isMemory(address, sizeof(T))) return T(~0u);
   // A window without registers is plain memory and is read in place, like an allocated block.
   if (window && window->registers) return readModel(*window, address, sizeof(T));
   return loadLittleEndian(pointerTo(address), sizeof(T));
}

template <typename T>
void writeMemory(std::uint32_t address, T value)
{
   beginAccess();
   tMemoryWindow const* const window = sWindowOfPage[address / kPageSize];
   if (window ? !answers(*window, address, sizeof(T)) : !isMemory(address, sizeof(T))) return;
   if (window && window->registers) return writeModel(*window, address, sizeof(T), value);
   storeLittleEndian(pointerTo(address), sizeof(T), value);
}

template <typename T>
T readPort(std::uint32_t port)
{
   beginAccess();
   tHardwareScope const scope;
   return pciBus().readPort(port, sizeof(T));
}

template <typename T>
void writePort(std::uint32_t port, T value)
{
   beginAccess();
   tHardwareScope const scope;
   pciBus().writePort(port, sizeof(T), value);
}

bool isConfigAccess(tPciAddress address, int offset, unsigned size)
{
   // The cast turns a negative offset into a huge one, which is refused: -4 becomes 4294967292. A
   // long at offset 6 is refused as misaligned, while a word there is allowed.
   return address.valid() && unsigned(offset) < tPciFunction::kConfigSize && offset % size == 0;
}

template <typename T>
int readConfig(tPciAddress address, int offset, T* value)
{
   if (fails(kConfigRead) || !isConfigAccess(address, offset, sizeof(T))) return nVx::kError;
   tPciFunction* const function = pciBus().find(address);
   *value = function ? function->readConfig(offset, sizeof(T)) : allOnes(sizeof(T));
   return nVx::kOk;
}

template <typename T>
int writeConfig(tPciAddress address, int offset, T value)
{
   if (fails(kConfigWrite) || !isConfigAccess(address, offset, sizeof(T))) return nVx::kError;
   tHardwareScope const scope;
   // A write to an absent function is lost and still succeeds, in step with reads, which give all
   // ones.
   if (tPciFunction* const function = pciBus().find(address)) function->writeConfig(offset, sizeof(T), value);
   return nVx::kOk;
}

} // namespace

tMemoryWindow::tMemoryWindow(std::uint32_t windowSize, iRegisters* windowRegisters)
   : base{takeWindowSpace(windowSize)}, size{windowSize}, registers{windowRegisters}
{
   // The table keeps this object's address, so a window has to stay where it was built until it is
   // destroyed.
   assignPages(*this, this);
}

tMemoryWindow::~tMemoryWindow()
{
   assignPages(*this, nullptr);
   std::uint32_t const bytes = roundUp(size, kPageSize);
   // Mapping fresh pages over the old ones drops their contents, so the next window at this base
   // starts with zeros. This has to come before giveBack, which offers the range for use again.
   mmap(pointerTo(base), bytes, PROT_READ | PROT_WRITE, MAP_PRIVATE | MAP_ANONYMOUS | MAP_NORESERVE | MAP_FIXED, -1, 0);
   sWindowSpace.giveBack(base, bytes);
}

namespace nVx {

using std::uint16_t, std::uint32_t, std::uint8_t;

uint8_t registerRead8(uint32_t address) { return readMemory<uint8_t>(address); }
uint16_t registerRead16(uint32_t address) { return readMemory<uint16_t>(address); }
uint32_t registerRead32(uint32_t address) { return readMemory<uint32_t>(address); }
// The type of the value sets the width of a write. Reads have to name it, as an address alone does
// not tell.
void registerWrite8(uint32_t address, uint8_t value) { writeMemory(address, value); }
void registerWrite16(uint32_t address, uint16_t value) { writeMemory(address, value); }
void registerWrite32(uint32_t address, uint32_t value) { writeMemory(address, value); }

uint8_t sysInByte(uint32_t port) { return readPort<uint8_t>(port); }
uint16_t sysInWord(uint32_t port) { return readPort<uint16_t>(port); }
uint32_t sysInLong(uint32_t port) { return readPort<uint32_t>(port); }
void sysOutByte(uint32_t port, uint8_t value) { writePort(port, value); }
void sysOutWord(uint32_t port, uint16_t value) { writePort(port, value); }
void sysOutLong(uint32_t port, uint32_t value) { writePort(port, value); }

int pciConfigInByte(int bus, int device, int function, int offset, uint8_t* value)
{
   // The width follows from the type that `value` points to. An address that is not valid fails in
   // isConfigAccess and leaves the value untouched, unlike one where the function is merely
   // absent.
   return readConfig({bus, device, function}, offset, value);
}

int pciConfigInWord(int bus, int device, int function, int offset, uint16_t* value)
{
   return readConfig({bus, device, function}, offset, value);
}

int pciConfigInLong(int bus, int device, int function, int offset, uint32_t* value)
{
   return readConfig({bus, device, function}, offset, value);
}

int pciConfigOutByte(int bus, int device, int function, int offset, uint8_t value)
{
   return writeConfig({bus, device, function}, offset, value);
}

int pciConfigOutWord(int bus, int device, int function, int offset, uint16_t value)
{
   return writeConfig({bus, device, function}, offset, value);
}

int pciConfigOutLong(int bus, int device, int function, int offset, uint32_t value)
{
   return writeConfig({bus, device, function}, offset, value);
}

} // namespace nVx
