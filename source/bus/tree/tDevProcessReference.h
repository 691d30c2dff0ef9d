#pragma once

#include <qvzor/core/tList.h>
#include <qvzor/types.h>

#include <utility>

/// The references of one process on one device. The record is in the tree's list and in the device's chain.
struct tDevProcessReference : tListLink {
   tDevProcessReference(u32 holder, u32 device) : process{holder}, deviceHandle{device} {}

   /// Takes the record that `link` leads to out of both, and frees it.
   static void discard(tDevProcessReference*& link)
   {
      link->unlink();
      delete std::exchange(link, link->nextOfDevice);
   }

   u32 process;
   u32 deviceHandle;
   u32 count = 0;
   tDevProcessReference* nextOfDevice = nullptr;
};
