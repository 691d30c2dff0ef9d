// Requests of several tasks for overlapping parts of the tree, checked against a plain model of each serial order.
#include "bus/tree/tTreeTest.h"

#include <array>
#include <iterator>
#include <random>
#include <ranges>
#include <set>
#include <sstream>

namespace {

enum class tVerb { kQueryStop, kCancelStop, kQuerySuspend, kSuspend, kRestore, kRemove, kInsert };

constexpr char const* kVerbNames[] = {"queryStop", "cancelStop", "querySuspend", "suspend",
                                      "restore",   "remove",     "insert"};

/// P, and below it Q and R.
constexpr std::size_t kDevices = 3;
constexpr std::size_t kP = 0;
constexpr char const* kFamily[kDevices] = {"P", "Q", "R"};

/// Observers of R refuse every stop, those of Q every suspend.
bool agrees(u32 event, std::size_t device)
{
   return !(event == kEventConfirmStop && device == 2) && !(event == kEventConfirmSuspend && device == 1);
}

struct tRequest {
   tVerb verb;
   std::size_t device;
   u32 level;
};

/// What a requester was told. A request that is not a query answers true.
struct tOutcome {
   i32 status = kStatusSuccess;
   bool answer = true;

   bool operator==(tOutcome const&) const = default;
};

std::string describeOutcome(tOutcome const& outcome)
{
   return std::to_string(outcome.status) + (outcome.answer ? "" : " refused");
}

/// What a device is, and what its observers have heard, after some requests.
struct tState {
   bool linked = true; ///< Has a place, in the tree or below a removed device.
   bool removedWithChildren = false;
   u32 stop = kStopNotQueried;
   u32 phase = kPowerWorking;
   u32 level = kPowerLevelFull;
   std::string heard;

   bool operator==(tState const&) const = default;
};

std::string describeState(tState const& state)
{
   return (state.linked ? "" : "unlinked ") + std::string{state.removedWithChildren ? "detached " : ""} + "stop " +
          std::to_string(state.stop) + ", power " + std::to_string(state.phase) + '/' + std::to_string(state.level) +
          ", heard \"" + state.heard + '"';
}

/// The tree of P, Q and R as one request after the other leaves it.
class tModel {
public:
   tOutcome apply(tRequest const& request)
   {
      tState& target = _devices[request.device];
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
      default:
         if (all.size() > 1)
            target.removedWithChildren = true;
         else
            target.linked = false;
         _tell(all, "1");
         _tell(all, "34");
         return {};
      }
   }

   tState const& operator[](std::size_t device) const { return _devices[device]; }

   bool isInTree(std::size_t device) const { return _isInTree(device); }
   bool isReachable(std::size_t device) const { return _isReachable(device); }

private:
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

   std::array<tState, kDevices> _devices{};
};

class Overlaps : public tTreeTest {
protected:
   static constexpr std::size_t kTasks = 3;
   static constexpr std::size_t kRequestsEach = 3;

   using tPlan = std::array<std::array<tRequest, kRequestsEach>, kTasks>;
   using tOutcomes = std::array<std::array<tOutcome, kRequestsEach>, kTasks>;

   /// Draws the requests of each task, runs the tasks at once on a new family, and compares. Observers and tasks
   /// pause at random, so that the requests overlap.
   void runRound(tListener& listener, u32 round, std::uint32_t drawSeed)
   {
      std::mt19937 draw{drawSeed};
      tPlan plan;
      for (auto& requests : plan)
         for (tRequest& request : requests)
            request = {tVerb(draw() % std::size(kVerbNames)), draw() % kDevices, u32(3 + draw() % 2)};
      SCOPED_TRACE("draw seed " + std::to_string(drawSeed) + ": " + describe(plan));

      std::string const suffix = std::to_string(round);
      u32 const bus = 100 + round;
      std::array<iDevice*, kDevices> family{inserted(asBridge(newDevice(("P" + suffix).c_str()), bus)),
                                            inserted(newDevice(("Q" + suffix).c_str(), bus)),
                                            inserted(newDevice(("R" + suffix).c_str(), bus))};
      listener.heard();
      listener.eventReaction = [&](u32 event, iDevice* device) {
         pause(draw);
         std::size_t const index = std::ranges::find(family, device) - family.begin();
         return agrees(event, index);
      };

      tOutcomes outcomes;
      {
         std::array<std::optional<nSim::tBackgroundTask>, kTasks> tasks;
         for (std::size_t task = 0; task < kTasks; ++task)
            tasks[task].emplace([&, task] {
               for (std::size_t i = 0; i < kRequestsEach; ++i) {
                  pause(draw);
                  outcomes[task][i] = perform(plan[task][i], family[plan[task][i].device]);
               }
            });
      }
      listener.eventReaction = nullptr;

      std::array<tState, kDevices> ending;
      split(listener.heard(), suffix, ending);
      for (std::size_t device = 0; device < kDevices; ++device) {
         tDevice* const actual = tDevice::from(family[device]);
         ending[device].stop = actual->_getAttribute64Bit(kDevStopState, nullptr).high;
         ending[device].phase = actual->_getAttribute64Bit(kDevPowerState, nullptr).high;
         ending[device].level = actual->_getAttribute64Bit(kDevPowerState, nullptr).low;
      }
      std::istringstream everything{wholeTree()};
      std::set<std::string> const names{std::istream_iterator<std::string>{everything}, {}};
      std::array<bool, kDevices> inTree, reachable;
      for (std::size_t device = 0; device < kDevices; ++device) {
         inTree[device] = isInTree(family[device]);
         reachable[device] = names.contains(nameOf(family[device]));
      }

      if (!isSerial(plan, outcomes, ending, inTree, reachable, tModel{}, {}))
         ADD_FAILURE() << "No serial order gives what the tasks were told and the family ended as:\n"
                       << describe(outcomes) << describe(ending, inTree, reachable);
   }

   static void pause(std::mt19937& draw)
   {
      constexpr nSim::tDuration kPauses[] = {0ms, 0ms, 1ms, 4ms};
      if (nSim::tDuration const pause = kPauses[draw() % std::size(kPauses)]; pause != 0ms) nSim::sleepFor(pause);
   }

   static tOutcome perform(tRequest const& request, iDevice* device)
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

   /// Sorts words such as "36:Q4/3" by device, without the name.
   static void split(std::string const& heard, std::string const& suffix, std::array<tState, kDevices>& ending)
   {
      std::istringstream words{heard};
      for (std::string word; words >> word;) {
         std::size_t const colon = word.find(':');
         std::size_t const slash = word.find('/');
         std::string const name = word.substr(colon + 1, slash == word.npos ? word.npos : slash - colon - 1);
         for (std::size_t device = 0; device < kDevices; ++device)
            if (name == kFamily[device] + suffix)
               addWord(ending[device].heard, word.substr(0, colon) + (slash == word.npos ? "" : word.substr(slash)));
      }
   }

   /// Tries every order of the tasks' requests that keeps each task's own order.
   static bool isSerial(tPlan const& plan, tOutcomes const& outcomes, std::array<tState, kDevices> const& ending,
                        std::array<bool, kDevices> const& inTree, std::array<bool, kDevices> const& reachable,
                        tModel const& model, std::array<std::size_t, kTasks> done)
   {
      bool finished = true;
      for (std::size_t task = 0; task < kTasks; ++task) {
         if (done[task] == kRequestsEach) continue;
         finished = false;

         tModel next = model;
         if (next.apply(plan[task][done[task]]) != outcomes[task][done[task]]) continue;
         if (!std::ranges::all_of(std::views::iota(std::size_t{0}, kDevices), [&](std::size_t device) {
                return ending[device].heard.starts_with(next[device].heard);
             }))
            continue;

         std::array<std::size_t, kTasks> further = done;
         ++further[task];
         if (isSerial(plan, outcomes, ending, inTree, reachable, next, further)) return true;
      }
      if (!finished) return false;

      for (std::size_t device = 0; device < kDevices; ++device) {
         tState expected = model[device];
         tState const& actual = ending[device];
         if (std::tie(expected.stop, expected.phase, expected.level, expected.heard) !=
                std::tie(actual.stop, actual.phase, actual.level, actual.heard) ||
             model.isInTree(device) != inTree[device] || model.isReachable(device) != reachable[device])
            return false;
      }
      return true;
   }

   static std::string describe(tPlan const& plan)
   {
      std::string text;
      for (std::size_t task = 0; task < kTasks; ++task) {
         text += "\n  task " + std::to_string(task) + ':';
         for (tRequest const& request : plan[task])
            text += std::string{" "} + kVerbNames[int(request.verb)] + ' ' + kFamily[request.device] +
                    (request.verb == tVerb::kQuerySuspend || request.verb == tVerb::kSuspend
                        ? '/' + std::to_string(request.level)
                        : "");
      }
      return text;
   }

   static std::string describe(tOutcomes const& outcomes)
   {
      std::string text;
      for (std::size_t task = 0; task < kTasks; ++task) {
         text += "  task " + std::to_string(task) + " was told:";
         for (tOutcome const& outcome : outcomes[task]) text += ' ' + describeOutcome(outcome) + ',';
         text += '\n';
      }
      return text;
   }

   static std::string describe(std::array<tState, kDevices> const& ending, std::array<bool, kDevices> const& inTree,
                               std::array<bool, kDevices> const& reachable)
   {
      std::string text;
      for (std::size_t device = 0; device < kDevices; ++device)
         text += std::string{"  "} + kFamily[device] + (inTree[device] ? " in the tree" : " out") +
                 (reachable[device] ? ", reachable: " : ": ") + describeState(ending[device]) + '\n';
      return text;
   }
};

TEST_F(Overlaps, AChildsStopIsQueriedOnlyOnceTheCancelOfItsParentsHasBeenTold)
{
   tListener listener{kEventConfirmStop, kEventCancelStop};
   ASSERT_TRUE(tree().queryDeviceObjectForStop(p, nullptr));
   listener.heard();

   // The other task asks while the observers of P run without the tree lock.
   std::optional<nSim::tBackgroundTask> asker;
   i32 asked = kStatusSuccess;
   bool answer = false;
   listener.reaction = [&](iDevice* device, i32*) {
      if (device == p && !asker) {
         asker.emplace([&] { answer = tree().queryDeviceObjectForStop(q, &asked); });
         nSim::sleepFor(1s);
      }
      return true;
   };
   i32 status = kStatusSuccess;
   tree().cancelDeviceStop(p, &status);
   asker.reset();

   EXPECT_EQ(listener.heard(), "35:P 35:R 35:Q 33:Q");
   EXPECT_TRUE(answer);
   EXPECT_THAT((std::array{status, asked}), testing::Each(kStatusSuccess));
   for (auto [device, phase] : {std::pair{p, kStopNotQueried}, {q, kStopQueried}, {r, kStopNotQueried}})
      EXPECT_EQ(tDevice::from(device)->_getAttribute64Bit(kDevStopState, nullptr).high, u32(phase)) << nameOf(device);
}

TEST_F(Overlaps, ADeviceGoesInAgainOnlyOnceItsRemovalHasBeenTold)
{
   tListener listener{kEventRemoved, kEventStopped, kEventStarted};
   std::optional<nSim::tBackgroundTask> inserter;
   i32 insertion = kStatusTimeout;
   listener.reaction = [&](iDevice*, i32*) {
      if (!inserter) {
         inserter.emplace([&] { insertion = insert(q); });
         nSim::sleepFor(1s);
      }
      return true;
   };
   EXPECT_EQ(takeOut(q), kStatusSuccess);
   inserter.reset();

   EXPECT_EQ(insertion, kStatusSuccess);
   EXPECT_EQ(listener.heard(), "1:Q 34:Q 32:Q");
   EXPECT_TRUE(isInTree(q));
}

/// Such a request could end only after the one whose observer waits for it.
TEST_F(Overlaps, AnObserverThatAsksForTheDevicesOfItsOwnRequestIsRefusedAtOnce)
{
   iDevice* const s = newDevice("S", 1);
   struct tCase {
      u32 event;
      iDevice* device;
      std::function<void()> raise;
      std::function<i32()> ask;
      i32 expected;
   };
   tCase const cases[] = {
      {kEventConfirmStop, q, [&] { tree().queryDeviceObjectForStop(p, nullptr); },
       [&] { return STATUS_OF(tree().queryDeviceObjectForStop(p, status)); }, kStatusInUse},
      {kEventConfirmStop, q, [&] { tree().queryDeviceObjectForStop(p, nullptr); },
       [&] { return STATUS_OF(tree().suspendDeviceObject(r, 3, status)); }, kStatusInUse},
      {kEventCancelStop, p, [&] { tree().cancelDeviceStop(p, nullptr); }, [&] { return takeOut(q); }, kStatusInUse},
      {kEventRemoved, q, [&] { takeOut(q); }, [&] { return insert(q); }, kStatusInUse},
      {kEventStarted, q, [&] { insert(q); },
       [&] { return STATUS_OF(tree().queryDeviceObjectForSuspend(p, 3, status)); }, kStatusInUse},
      {kEventStarted, s, [&] { insert(s); }, [&] { return STATUS_OF(tree().suspendDeviceObject(r, 3, status)); },
       kStatusSuccess},
   };

   tListener listener{kEventConfirmStop, kEventCancelStop, kEventRemoved, kEventStarted};
   for (std::size_t row = 0; row < std::size(cases); ++row) {
      tCase const& test = cases[row];
      i32 outcome = kStatusTimeout;
      listener.eventReaction = [&](u32 event, iDevice* device) {
         if (event == test.event && device == test.device && outcome == kStatusTimeout) outcome = test.ask();
         return true;
      };
      test.raise();
      EXPECT_EQ(outcome, test.expected) << "row " << row;
   }
   EXPECT_EQ(wholeTree(), "R Q S P pci sim 802 root");
   EXPECT_EQ(tDevice::from(r)->_getAttribute64Bit(kDevPowerState, nullptr).high, u32(kPowerSuspended));
}

TEST_F(Overlaps, EndAsSomeSerialOrderOfTheRequestsWould)
{
   constexpr u32 kRounds = 20;
   std::uint32_t drawSeed = 1;
   underSeeds(8, [&] {
      tListener listener{kEventStarted,     kEventRemoved,       kEventStopped,
                         kEventConfirmStop, kEventCancelStop,    kEventConfirmSuspend,
                         kEventSuspended,   kEventCancelSuspend, kEventRestored};
      for (u32 round = 0; round < kRounds && !HasFailure(); ++round) runRound(listener, round, drawSeed++);
   });
}

} // namespace
