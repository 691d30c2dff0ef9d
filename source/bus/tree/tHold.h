#pragma once

#include <qvzor/core/tDevice.h>
#include <qvzor/core/tDeviceTree.h>
#include <qvzor/thread.h>

#include <algorithm>
#include <span>

/// Raises the counts of some devices for as long as it lives, and tells whose they are: a thread that waits for the
/// counts of a device to fall must not wait for its own. Made and ended with the tree lock held.
class tDeviceTree::tHold : public tListLink {
public:
   explicit tHold(tDeviceTree& tree) : thread{tThreadUtility::getCurrentThreadId()} { tree._holds.append(*this); }
   virtual ~tHold() { unlink(); }
   tHold(tHold const&) = delete;
   tHold& operator=(tHold const&) = delete;

   /// How many of the counts of `device` this hold has raised.
   virtual u32 countOf(tDevice const& device) const = 0;

   u32 const thread;
};

namespace nHold {

inline tDevice* deviceOf(tDevice* device) { return device; }
inline tDevice* deviceOf(iDevice* device) { return tDevice::from(device); }
template <typename tEntry>
tDevice* deviceOf(tEntry const& entry)
{
   return entry.device;
}

} // namespace nHold

/// A hold on each device that the elements of a range name.
template <typename tElement>
class tHoldOn final : public tDeviceTree::tHold {
public:
   tHoldOn(tDeviceTree& tree, std::span<tElement const> elements) : tHold{tree}, _elements{elements}
   {
      for (tElement const& element : _elements) ++nHold::deviceOf(element)->_treeEntry.referenceCount;
   }

   ~tHoldOn() override
   {
      for (tElement const& element : _elements) --nHold::deviceOf(element)->_treeEntry.referenceCount;
   }

   u32 countOf(tDevice const& device) const override
   {
      return u32(std::ranges::count_if(_elements,
                                       [&](tElement const& element) { return nHold::deviceOf(element) == &device; }));
   }

private:
   std::span<tElement const> _elements;
};
