/*
 * Lets a test build devices, put them into the module's one device tree, take them out again and
 * compare the results as plain strings of names. A device goes from newDevice, through asBridge if
 * it is to have children, to inserted, and searches read it back through nameOf. On the other side
 * the tree calls a tListener, which writes down each call and then runs a reaction that the test
 * can replace. tGate can hold such a call open, and tTreeTest plants the same three devices before
 * each test.
 */
#pragma once

#include <qvzor/core/tDevice.h>
#include <qvzor/core/tDeviceTree.h>
#include <qvzor/sync.h>

#include "os/tBackgroundTask.h"
#include "support/statusOf.h"
#include "support/tModuleTest.h"

#include <gmock/gmock.h>

#include <utility>

using namespace nQVZOR170::nDeviceEvents;
using namespace std::chrono_literals;

inline tDeviceTree& tree() { return *static_cast<tDeviceTree*>(iDeviceTree::getDeviceTree()); }

inline i32 insert(iDevice* device, iDevice* parent = nullptr)
{
   return STATUS_OF(tree().insertDeviceObject(device, parent, status));
}

inline i32 takeOut(iDevice* device) { return STATUS_OF(tree().removeDeviceObject(device, status)); }

// Both ask by handle, but isInTree reads it from the device, which must still exist. After a
// deletion, use exists with a handle saved beforehand.
inline bool isInTree(iDevice* device) { return tree().retrieveDeviceObject(device->getMasterObject(), nullptr); }
inline bool exists(u32 handle) { return tree()._findDeviceByHandle(handle); }

inline std::string stringOf(iDevice* device, tDevAttributeString index)
{
   tSSString text;
   device->getString(index, text, nullptr);
   return text.c_str();
}

/// The name that a test gave; else "root", a host bridge's type, or a PCI address such as "1:5.0".
inline std::string nameOf(iDevice* device)
{
   if (std::string name = stringOf(device, kDevSpareString); name != kDevStringUnknown) return name;
   if (device->get(kDevBusType) == kBusTypeRoot) return "root";
   if (device->get(kDevBusType) == kBusTypeHost) {
      // The type holds its letters in the three low bytes, highest first: 0x706369 gives 0x70,
      // 0x63 and 0x69, which reads "pci".
      u32 const type = device->get(kDevBridgeType);
      return {char(type >> 16), char(type >> 8), char(type)};
   }
   return std::to_string(device->get(kDevBusNumber)) + ':' + std::to_string(device->get(kDevSocketNumber)) + '.' +
          std::to_string(device->get(kDevFunctionNumber));
}

// The blank goes between words and not before the first, because tests compare whole strings:
// "1:R" added to "" gives "1:R", and "1:Q" then gives "1:R 1:Q".
inline void addWord(std::string& words, std::string const& word) { words += (words.empty() ? "" : " ") + word; }

/// The names of what a search finds, in its order.
inline std::string search(iDeviceTree::tFindMode mode, iDevice* pattern = nullptr, iDevice* start = nullptr)
{
   std::string names;
   for (iDevice* device : tree().findDeviceObjects(mode, pattern, start, nullptr)) addWord(names, nameOf(device));
   return names;
}

inline std::string wholeTree() { return search(iDeviceTree::kFindDescendants); }
inline std::string parentOf(iDevice* device) { return search(iDeviceTree::kFindParent, nullptr, device); }

inline iDevice* named(std::string const& name)
{
   for (iDevice* device : tree().findDeviceObjects(iDeviceTree::kFindDescendants, nullptr, nullptr, nullptr))
      if (nameOf(device) == name) return device;
   return nullptr;
}

inline iDevice* newDevice(char const* name, u32 bus = 0, tDevEnumeratedAttributes busType = kBusTypeSimulated)
{
   iDevice* const device = tree().newDeviceObject();
   device->setString(kDevSpareString, name, nullptr);
   device->set(kDevBusType, busType, nullptr);
   device->set(kDevBusNumber, bus, nullptr);
   return device;
}

// Changes the device in place and hands it back, so that calls can nest. Devices whose own bus
// number equals toBus find their place below it.
inline iDevice* asBridge(iDevice* device, u32 toBus, tDevEnumeratedAttributes type = kBusTypeSimulated)
{
   device->set(kDevBridgeType, type, nullptr);
   device->set(kDevBridgeNumber, toBus, nullptr);
   return device;
}

// A failed insertion is noted without ending the test, since a fatal assertion cannot stand in a
// function that returns a value. The device comes back either way.
inline iDevice* inserted(iDevice* device)
{
   EXPECT_EQ(insert(device), kStatusSuccess) << nameOf(device);
   return device;
}

inline iDevice* patternWith(tDevEnumeratedAttributes busType)
{
   iDevice* const pattern = tree().newDeviceObject();
   pattern->set(kDevBusType, busType, nullptr);
   return pattern;
}

// Counts matches that do not overlap, as the search goes on behind each one. The part must not be
// empty, or the search would stay where it is.
inline std::size_t occurrences(std::string const& text, std::string const& part)
{
   std::size_t count = 0;
   for (auto at = text.find(part); at != text.npos; at = text.find(part, at + part.size())) ++count;
   return count;
}

/// An observer of every kind. It notes each call as "event:device", or "event:device/argument".
class tListener final : iObserverDeviceInserted,
                        iObserverDeviceRemoved,
                        iObserverDeviceStarted,
                        iObserverConfirmDeviceStop,
                        iObserverDeviceStopped,
                        iObserverCancelDeviceStop,
                        iObserverConfirmPowerSuspend,
                        iObserverPowerSuspend,
                        iObserverCancelPowerSuspend,
                        iObserverPowerRestore,
                        iObserverDeviceAttributeChanged {
public:
   tListener(std::initializer_list<u32> events = {})
   {
      for (u32 event : events) tree().addObserver(on(event), nullptr);
   }

   // Two specifications made with the same arguments stand for the same registration, so a test
   // can withdraw with a fresh one what the constructor registered.
   tDevObserverSpecification on(u32 event, iDevice* pattern = nullptr)
   {
      return {.type = event, .pattern = pattern ? pattern->getMasterObject() : 0, .observer = _interfaceFor(event)};
   }

   /// What was heard since the last time.
   std::string heard() { return std::exchange(_heard, {}); }

   /// Runs in each call, and gives the answer.
   std::function<bool(iDevice*, i32* status)> reaction = [](iDevice*, i32*) { return true; };

   /// Runs instead, when set, for a test that answers each event in its own way.
   std::function<bool(u32 event, iDevice*)> eventReaction;

private:
   // The result is a void pointer, so the cast to the right interface must happen here. Each base
   // lies at its own place inside the listener, and a call through the wrong one would reach the
   // wrong functions.
   void* _interfaceFor(u32 event)
   {
      switch (event) {
      case kEventRemoved: return static_cast<iObserverDeviceRemoved*>(this);
      case kEventInserted: return static_cast<iObserverDeviceInserted*>(this);
      case kEventStarted: return static_cast<iObserverDeviceStarted*>(this);
      case kEventConfirmStop: return static_cast<iObserverConfirmDeviceStop*>(this);
      case kEventStopped: return static_cast<iObserverDeviceStopped*>(this);
      case kEventCancelStop: return static_cast<iObserverCancelDeviceStop*>(this);
      case kEventConfirmSuspend: return static_cast<iObserverConfirmPowerSuspend*>(this);
      case kEventSuspended: return static_cast<iObserverPowerSuspend*>(this);
      case kEventCancelSuspend: return static_cast<iObserverCancelPowerSuspend*>(this);
      case kEventRestored: return static_cast<iObserverPowerRestore*>(this);
      default: return static_cast<iObserverDeviceAttributeChanged*>(this);
      }
   }

   // Writes the call down before it runs the reaction, so the word is there even while the
   // reaction sleeps or waits. An argument of 0 is left out: level 3 for Q gives "36:Q/3", level 0
   // gives "36:Q".
   bool _note(int event, iDevice* device, i32* status, uptr argument = 0)
   {
      addWord(_heard, std::to_string(event) + ':' + nameOf(device) + (argument ? '/' + std::to_string(argument) : ""));
      return eventReaction ? eventReaction(event, device) : reaction(device, status);
   }

   // These two calls bring no status, so a reaction gets null for it. Where an observer returns
   // nothing, the reaction's answer is dropped.
   void observeDeviceRemoved(iDevice* device) override { _note(1, device, nullptr); }
   void observeDeviceInserted(iDevice* device) override { _note(2, device, nullptr); }
   bool observeDeviceStarted(iDevice* device, i32* status) override { return _note(32, device, status); }
   bool confirmDeviceStop(iDevice* device, i32* status) override { return _note(33, device, status); }
   void observeDeviceStopped(iDevice* device, i32* status) override { _note(34, device, status); }
   void observeCancelDeviceStop(iDevice* device, i32* status) override { _note(35, device, status); }
   bool confirmPowerSuspend(iDevice* device, u32 level, i32* status) override
   {
      return _note(36, device, status, level);
   }
   void observePowerSuspend(iDevice* device, u32 level, i32* status) override { _note(37, device, status, level); }
   void observeCancelPowerSuspend(iDevice* device, i32* status) override { _note(38, device, status); }
   void observePowerRestore(iDevice* device, i32* status) override { _note(39, device, status); }
   void observeAttributeChanged(iDevice* device, uptr word, i32* status) override { _note(40, device, status, word); }

   std::string _heard;
};

/// Holds back every task that passes it until it is opened, so that a test can act while another task is inside an
/// observer. A test whose tasks all wait at gates ends as a deadlock.
class tGate {
public:
   tGate() : _event{syncOpen({.species = iSync::kEventGate}, nullptr)} {}
   ~tGate() { syncClose(_event); }
   // A copy would close the same event a second time.
   tGate(tGate const&) = delete;
   tGate& operator=(tGate const&) = delete;

   void open() { _event->release(); }
   void pass() { _event->acquire(kWaitForever); }

private:
   iSync* _event;
};

// The list points at the vector's own elements, so the vector must stay alive and unchanged for as
// long as the list is used.
inline tSSVector<tDevObserverSpecification const*>
pointersTo(std::vector<tDevObserverSpecification> const& specifications)
{
   tSSVector<tDevObserverSpecification const*> list;
   for (tDevObserverSpecification const& specification : specifications) list.push_back(&specification);
   return list;
}

// For kEventStarted this also replays the devices that are already in the tree, which adding a
// single observer with addObserver does not do.
inline i32 addObservers(std::vector<tDevObserverSpecification> const& specifications)
{
   return STATUS_OF(tree().addObservers(pointersTo(specifications), status));
}

inline i32 removeObserver(tDevObserverSpecification const& specification)
{
   return STATUS_OF(tree().removeObserver(specification, status));
}

/// The simulated bridge P to bus 1, with Q and then R below it.
class tTreeTest : public tModuleTest {
protected:
   void SetUp() override
   {
      tModuleTest::SetUp();
      // A fatal failure in the base class ends just that function, so it is asked for here before
      // devices go into a tree that may not be there.
      if (!HasFatalFailure()) plantFamily();
   }

   // P must come first, as Q and R find it by bus number 1. Searches list the newest child first:
   // "R Q".
   void plantFamily()
   {
      p = inserted(asBridge(newDevice("P"), 1));
      q = inserted(newDevice("Q", 1));
      r = inserted(newDevice("R", 1));
   }

   iDevice* p = nullptr;
   iDevice* q = nullptr;
   iDevice* r = nullptr;
};
