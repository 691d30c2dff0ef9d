// What the machine offers a model of hardware: events in time, interrupt pins, register windows and memory.
#pragma once

#include "os/machine.h"

#include <map>
#include <optional>

namespace nSim {

/// Holds off interrupts and task switches while a model changes its state, so that no task sees it half done.
/// Register accesses and events are already covered; a model's controls for tests open one themselves.
class tHardwareScope {
public:
   tHardwareScope();
   tHardwareScope(tHardwareScope const&) = delete;
   ~tHardwareScope();
};

/// Something that happens at a moment of simulated time. It runs as hardware, whatever is locked, and its action may
/// schedule it again. While any event is scheduled the machine cannot find that every task waits for ever.
class tEvent {
public:
   explicit tEvent(std::function<void()> action) : _action{std::move(action)} {}
   tEvent(tEvent const&) = delete;
   ~tEvent() { cancel(); }

   /// Replaces the earlier moment, if there is one.
   void scheduleAt(tDuration moment);
   void cancel();
   bool scheduled() const { return _place.has_value(); }
   void fire();

private:
   std::function<void()> _action;
   std::optional<std::multimap<tDuration, tEvent*>::iterator> _place;
};

/// One device's output onto a shared, level-triggered interrupt line, which is raised while any of its pins is. A
/// device may have more than one.
class tInterruptPin {
public:
   explicit tInterruptPin(std::uint8_t line) : _line{line} {}
   tInterruptPin(tInterruptPin const&) = delete;
   ~tInterruptPin() { set(false); }

   void set(bool raised);
   bool raised() const { return _raised; }

private:
   std::uint8_t _line;
   bool _raised = false;
};

/// Registers with side effects. `size` is 1, 2 or 4 bytes, and values are numbers, not bytes in some order: which bits
/// of a register a narrow access at an offset reaches is the model's to say.
class iRegisters {
public:
   virtual std::uint32_t read(std::uint32_t offset, unsigned size) = 0;
   virtual void write(std::uint32_t offset, unsigned size, std::uint32_t value) = 0;

protected:
   ~iRegisters() = default;
};

/// A range of real, zeroed memory below 4 GiB, aligned to its size, at which a device answers.
class tMemoryWindow {
public:
   /// `size` is a power of two. Without `registers`, accesses go to the memory itself.
   tMemoryWindow(std::uint32_t size, iRegisters* registers);
   tMemoryWindow(tMemoryWindow const&) = delete;
   ~tMemoryWindow();

   std::uint32_t const base;
   std::uint32_t const size;
   iRegisters* const registers;

   /// While false, reads give all ones and writes are lost.
   bool decoding = true;
};

inline std::byte* pointerTo(std::uint32_t physicalAddress)
{
   return reinterpret_cast<std::byte*>(std::uintptr_t{physicalAddress});
}

/// Whether a bus master may reach all these bytes: they lie in one allocated block.
bool isAllocatedMemory(std::uint32_t address, std::uint32_t size);

constexpr std::uint32_t allOnes(unsigned size) { return size >= 4 ? 0xFFFFFFFF : (1u << 8 * size) - 1; }

inline std::uint32_t loadLittleEndian(std::byte const* bytes, unsigned size)
{
   std::uint32_t value = 0;
#pragma GCC unroll 4
   for (unsigned index = 0; index < size; ++index) value |= std::to_integer<std::uint32_t>(bytes[index]) << 8 * index;
   return value;
}

inline void storeLittleEndian(std::byte* bytes, unsigned size, std::uint32_t value)
{
#pragma GCC unroll 4
   for (unsigned index = 0; index < size; ++index) bytes[index] = std::byte(value >> 8 * index);
}

} // namespace nSim
