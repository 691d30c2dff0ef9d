/*
 * Collects interrupts from two sources, raised lines with their connected handlers and single
 * functions given to interruptAfter, and delivers them in runInterrupts, which loops until both
 * queues are empty. After a change to a line, review decides whether it belongs in the queue and
 * sets gProcessor.attention if so. A line that has handlers is served again while a pin on it is
 * raised, up to a limit, so a handler has to make its device lower the pin.
 */
#include "os/kernel.h"

#include <vx/interrupts.h>
#include <vx/pci.h>

#include <algorithm>
#include <deque>
#include <list>

using namespace nSim;

namespace {

constexpr int kLineCount = 256;

/// A line on which no device has lowered its pin after this many passes over the handlers is one that nobody claims.
constexpr int kPassesBeforeUnclaimed = 1000;

struct tConnection {
   nVx::tInterruptHandler handler;
   std::uintptr_t parameter;

   bool operator==(tConnection const&) const = default;
};

struct tLine {
   std::vector<tConnection> connections;
   int raisedPins = 0;
   int fruitlessPasses = 0;

   bool wantsService() const
   {
      return raisedPins > 0 && !connections.empty() && fruitlessPasses < kPassesBeforeUnclaimed;
   }
};

/// Never destroyed: a model's pins may outlive every static.
auto& sLines = *new std::array<tLine, kLineCount>;
auto& sPendingLines = *new std::vector<int>;
auto& sTimedInterrupts = *new std::list<tEvent>;
std::deque<std::function<void()>> sPendingHandlers;

void review(int line)
{
   // Erasing first keeps a line in the queue at most once, and a line that needs more service goes
   // behind the others.
   std::erase(sPendingLines, line);
   if (!sLines[line].wantsService()) return;
   sPendingLines.push_back(line);
   gProcessor.attention = true;
}

void serveLine(int number)
{
   tLine& line = sLines[number];
   // Counted before the handlers run, so that one that lowers a pin leaves the count at 0 and the
   // line gets its full allowance again.
   ++line.fruitlessPasses;
   for (std::size_t index = 0; index < line.connections.size(); ++index) {
      line.connections[index].handler(line.connections[index].parameter);
   }
   // From this count on wantsService is false, so the line rests until a pin goes down or a
   // handler is connected.
   if (line.fruitlessPasses == kPassesBeforeUnclaimed) {
      reportProblem("nobody claims the interrupt on line " + std::to_string(number));
   }
   review(number);
}

bool isLine(int vector) { return vector >= 0 && vector < kLineCount; }

} // namespace

namespace nVx {

int intLock()
{
   switchPoint();
   // Locks nest through the key: the first answers 0 and the second 1, so unlocking with 1 leaves
   // interrupts locked and with 0 frees them.
   return gProcessor.inInterrupt || std::exchange(gProcessor.current->interruptsLocked, true);
}

void intUnlock(int key)
{
   if (gProcessor.inInterrupt) return;
   gProcessor.current->interruptsLocked = key != 0;
   switchPoint();
}

bool intContext()
{
   switchPoint();
   return gProcessor.inInterrupt;
}

int pciIntConnect(int vector, tInterruptHandler handler, std::uintptr_t parameter)
{
   if (fails(kInterruptConnect) || refusedInInterrupt("pciIntConnect") || !isLine(vector)) return kError;
   sLines[vector].connections.push_back({handler, parameter});
   sLines[vector].fruitlessPasses = 0;
   review(vector);
   switchPoint();
   return kOk;
}

int pciIntDisconnect2(int vector, tInterruptHandler handler, std::uintptr_t parameter)
{
   switchPoint();
   if (refusedInInterrupt("pciIntDisconnect2") || !isLine(vector)) return kError;

   auto& connections = sLines[vector].connections;
   auto const connection = std::ranges::find(connections, tConnection{handler, parameter});
   if (connection == connections.end()) return kError;
   connections.erase(connection);
   review(vector);
   return kOk;
}

} // namespace nVx

namespace nSim {

void tInterruptPin::set(bool raised)
{
   // Setting a pin to the state it already has must not count it twice in raisedPins.
   if (std::exchange(_raised, raised) == raised) return;
   tLine& line = sLines[_line];
   line.raisedPins += raised ? 1 : -1;
   if (!raised) line.fruitlessPasses = 0;
   review(_line);
   switchPoint();
}

void interruptAfter(tDuration delay, std::function<void()> handler)
{
   auto const raise = [handler = std::move(handler)] {
      sPendingHandlers.push_back(handler);
      gProcessor.attention = true;
   };
   if (delay > tDuration::zero()) {
      // Fired events are cleared out here, on a later call, because one that erased itself would
      // destroy the function it is running.
      sTimedInterrupts.remove_if([](tEvent const& event) { return !event.scheduled(); });
      sTimedInterrupts.emplace_back(raise).scheduleAt(now() + delay);
   } else {
      raise();
   }
   switchPoint();
}

bool interruptsPending() { return !sPendingLines.empty() || !sPendingHandlers.empty(); }

void runInterrupts()
{
   gProcessor.inInterrupt = true;
   // Calls that fail in a handler must not change the errno that the interrupted task sees.
   int const interruptedErrorNumber = gProcessor.current->errorNumber;
   while (interruptsPending()) {
      if (sPendingHandlers.empty()) {
         serveLine(sPendingLines.front());
      } else {
         // Taken off the queue before the call, as the handler may queue another.
         auto const handler = std::move(sPendingHandlers.front());
         sPendingHandlers.pop_front();
         handler();
      }
   }
   gProcessor.current->errorNumber = interruptedErrorNumber;
   gProcessor.inInterrupt = false;
}

bool refusedInInterrupt(char const* call)
{
   if (gProcessor.inInterrupt) reportProblem(std::string{call} + " at interrupt level");
   return gProcessor.inInterrupt;
}

void listConnections(tLines& lines)
{
   for (int number = 0; number < kLineCount; ++number) {
      if (!sLines[number].connections.empty()) lines.push_back("a handler on line " + std::to_string(number));
   }
}

void resetInterrupts()
{
   // raisedPins stays as it is, because pins remember their own state and still take themselves
   // off the count when lowered.
   for (tLine& line : sLines) line.connections.clear();
   sPendingLines.clear();
   sPendingHandlers.clear();
   sTimedInterrupts.clear();
}

} // namespace nSim
