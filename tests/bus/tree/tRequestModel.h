// What stop, power, insertion and removal requests do to a bridge P and its children Q and R, one after the other.
#pragma once

#include "bus/tree/tTreeTest.h"

#include <array>
#include <iterator>
#include <set>
#include <sstream>

enum class tVerb { kQueryStop, kCancelStop, kQuerySuspend, kSuspend, kRestore, kRemove, kInsert };

inline constexpr char const* kVerbNames[] = {"queryStop", "cancelStop", "querySuspend", "suspend",
                                             "restore",   "remove",     "insert"};

/// P, and below it Q and R.
inline constexpr std::size_t kDevices = 3;
inline constexpr std::size_t kP = 0;
inline constexpr char const* kFamily[kDevices] = {"P", "Q", "R"};

/// Observers of R refuse every stop, those of Q every suspend.
inline bool agrees(u32 event, std::size_t device)
{
   return !(event == kEventConfirmStop && device == 2) && !(event == kEventConfirmSuspend && device == 1);
}

struct tRequest {
   tVerb verb;
   std::size_t device;
   u32 level = 3;
};

inline std::string describeRequest(tRequest const& request)
{
   bool const hasLevel = request.verb == tVerb::kQuerySuspend || request.verb == tVerb::kSuspend;
   return std::string{kVerbNames[int(request.verb)]} + ' ' + kFamily[request.device] +
          (hasLevel ? '/' + std::to_string(request.level) : "");
}

/// What a requester was told. A request that is not a query answers true.
struct tOutcome {
   i32 status = kStatusSuccess;
   bool answer = true;

   bool operator==(tOutcome const&) const = default;
};

inline std::string describeOutcome(tOutcome const& outcome)
{
   return std::to_string(outcome.status) + (outcome.answer ? "" : " refused");
}

/// What can be seen of a device, and what its observers have heard.
struct tState {
   bool inTree = true;
   bool reachable = true; ///< In the tree, and not below a removed device.
   u32 stop = kStopNotQueried;
   u32 phase = kPowerWorking;
   u32 level = kPowerLevelFull;
   std::string heard;

   bool operator==(tState const&) const = default;
};

inline std::string describeState(tState const& state)
{
   return std::string{state.inTree ? "in the tree" : "out"} + (state.reachable ? ", reachable" : "") + ", stop " +
          std::to_string(state.stop) + ", power " + std::to_string(state.phase) + '/' + std::to_string(state.level) +
          ", heard \"" + state.heard + '"';
}

/// The family as one request after the other leaves it.
class tModel {
public:
   tOutcome apply(tRequest const& request)
   {
      tDevice& target = _devices[request.device];
      if (request.verb == tVerb::kInsert) {
         if (_isInTree(request.device)) return {kStatusAlreadyExists};
         if (request.device != kP && !_isReachable(kP)) return {kStatusNotPresent};

         std::vector<std::size_t> const starting =
            target.removedWithChildren ? _subtree(request.device) : std::vector{request.device};
         target.linked = true;
         target.removedWithChildren = false;
         _tell(starting, "32");
         return {};
      }
      if (!_isInTree(request.device)) return {kStatusNotAvailable};

      std::vector<std::size_t> const all = _subtree(request.device);
      std::string const level = '/' + std::to_string(request.level);
      switch (request.verb) {
      case tVerb::kQueryStop:
         if (target.phase != kPowerWorking) return {};
         for (std::size_t device : all) _devices[device].stop = kStopQueried;
         _tell(all, "33");
         return _answer(all, kEventConfirmStop);
      case tVerb::kCancelStop:
         if (target.stop != kStopQueried) return {};
         for (std::size_t device : all) _devices[device].stop = kStopNotQueried;
         _tell(all, "35");
         return {};
      case tVerb::kQuerySuspend:
         if (target.phase != kPowerWorking) return {};
         _power(all, kPowerSuspendQueried, request.level);
         _tell(all, "36" + level);
         return _answer(all, kEventConfirmSuspend);
      case tVerb::kSuspend:
         if (target.phase == kPowerSuspended) return {};
         _power(all, kPowerSuspended, request.level);
         _tell(all, "37" + level);
         return {};
      case tVerb::kRestore:
         if (target.phase == kPowerWorking) return {};
         _tell(all, target.phase == kPowerSuspended ? "39" : "38");
         _power(all, kPowerWorking, kPowerLevelFull);
         return {};
      default: remove(request.device); return {};
      }
   }

   /// Takes the device out, with all below it, and tells them.
   void remove(std::size_t device)
   {
      if (_subtree(device).size() > 1)
         _devices[device].removedWithChildren = true;
      else
         _devices[device].linked = false;
      tellRemoval(device);
   }

   /// Tells the device and all below it that they were taken out, as an insertion does that gave up after it had put
   /// them in.
   void tellRemoval(std::size_t device)
   {
      std::vector<std::size_t> const all = _subtree(device);
      _tell(all, "1");
      _tell(all, "34");
   }

   tState operator[](std::size_t device) const
   {
      tDevice const& entry = _devices[device];
      return {_isInTree(device), _isReachable(device), entry.stop, entry.phase, entry.level, entry.heard};
   }

   std::array<tState, kDevices> states() const { return {(*this)[0], (*this)[1], (*this)[2]}; }

private:
   struct tDevice {
      bool linked = true; ///< Has a place, in the tree or below a removed device.
      bool removedWithChildren = false;
      u32 stop = kStopNotQueried;
      u32 phase = kPowerWorking;
      u32 level = kPowerLevelFull;
      std::string heard;
   };

   bool _isInTree(std::size_t device) const { return _devices[device].linked && !_devices[device].removedWithChildren; }

   bool _isReachable(std::size_t device) const
   {
      return device == kP ? _isInTree(kP) : _devices[device].linked && _isReachable(kP);
   }

   std::vector<std::size_t> _subtree(std::size_t device) const
   {
      std::vector<std::size_t> all{device};
      if (device == kP)
         for (std::size_t child = 1; child < kDevices; ++child)
            if (_devices[child].linked) all.push_back(child);
      return all;
   }

   void _tell(std::vector<std::size_t> const& devices, std::string const& event)
   {
      for (std::size_t device : devices) addWord(_devices[device].heard, event);
   }

   void _power(std::vector<std::size_t> const& devices, u32 phase, u32 level)
   {
      for (std::size_t device : devices) {
         _devices[device].phase = phase;
         _devices[device].level = level;
      }
   }

   tOutcome _answer(std::vector<std::size_t> const& devices, u32 event) const
   {
      return {.answer = std::ranges::all_of(devices, [&](std::size_t device) { return agrees(event, device); })};
   }

   std::array<tDevice, kDevices> _devices{};
};

/// Carries out one request on the module's tree.
inline tOutcome perform(tRequest const& request, iDevice* device)
{
   tOutcome outcome;
   switch (request.verb) {
   case tVerb::kQueryStop: outcome.answer = tree().queryDeviceObjectForStop(device, &outcome.status); break;
   case tVerb::kCancelStop: tree().cancelDeviceStop(device, &outcome.status); break;
   case tVerb::kQuerySuspend:
      outcome.answer = tree().queryDeviceObjectForSuspend(device, request.level, &outcome.status);
      break;
   case tVerb::kSuspend: tree().suspendDeviceObject(device, request.level, &outcome.status); break;
   case tVerb::kRestore: tree().restoreDeviceObject(device, &outcome.status); break;
   case tVerb::kRemove: outcome.status = takeOut(device); break;
   case tVerb::kInsert: outcome.status = insert(device); break;
   }
   return outcome;
}

/// A new P, Q and R on a bus of their own, named with a number that tells them from other families.
class tFamily {
public:
   explicit tFamily(u32 number)
      : _number{std::to_string(number)}, _devices{
                                            inserted(asBridge(newDevice(("P" + _number).c_str()), kFirstBus + number)),
                                            inserted(newDevice(("Q" + _number).c_str(), kFirstBus + number)),
                                            inserted(newDevice(("R" + _number).c_str(), kFirstBus + number))}
   {}

   iDevice* operator[](std::size_t device) const { return _devices[device]; }
   std::size_t indexOf(iDevice* device) const { return std::ranges::find(_devices, device) - _devices.begin(); }

   /// What each device is now, and what its observers heard, among the words of a listener of every device.
   std::array<tState, kDevices> states(std::string const& heard) const
   {
      std::array<tState, kDevices> states{};
      std::istringstream words{heard};
      for (std::string word; words >> word;) {
         std::size_t const colon = word.find(':');
         std::size_t const slash = word.find('/');
         std::string const name = word.substr(colon + 1, slash == word.npos ? word.npos : slash - colon - 1);
         for (std::size_t device = 0; device < kDevices; ++device)
            if (name == kFamily[device] + _number)
               addWord(states[device].heard, word.substr(0, colon) + (slash == word.npos ? "" : word.substr(slash)));
      }

      std::istringstream everything{wholeTree()};
      std::set<std::string> const reachable{std::istream_iterator<std::string>{everything}, {}};
      for (std::size_t device = 0; device < kDevices; ++device) {
         tDevice* const actual = tDevice::from(_devices[device]);
         u64 const power = actual->_getAttribute64Bit(kDevPowerState, nullptr);
         states[device].inTree = isInTree(_devices[device]);
         states[device].reachable = reachable.contains(nameOf(_devices[device]));
         states[device].stop = actual->_getAttribute64Bit(kDevStopState, nullptr).high;
         states[device].phase = power.high;
         states[device].level = power.low;
      }
      return states;
   }

private:
   static constexpr u32 kFirstBus = 100;

   std::string _number;
   std::array<iDevice*, kDevices> _devices;
};

inline std::string describeStates(std::array<tState, kDevices> const& states)
{
   std::string text;
   for (std::size_t device = 0; device < kDevices; ++device)
      text += std::string{"  "} + kFamily[device] + ": " + describeState(states[device]) + '\n';
   return text;
}

/// Every device of the tree, and what it hears of requests and of coming and going.
inline std::initializer_list<u32> const kRequestEvents{kEventStarted,     kEventRemoved,       kEventStopped,
                                                       kEventConfirmStop, kEventCancelStop,    kEventConfirmSuspend,
                                                       kEventSuspended,   kEventCancelSuspend, kEventRestored};
