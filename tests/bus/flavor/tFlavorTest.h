/*
 * Gives flavour tests a short way to look inside a bus object and to compare what it answers. Both
 * forms of answer() hand value and status to _valueOr(), which folds them into one signed number,
 * so that a success and a refusal are checked alike. listOf() builds the address lists that
 * devices and mappings take.
 */
#pragma once

#include "bus/flavor/tBusFlavorPCI.h"
#include "bus/object/tBus.h"
#include "support/statusOf.h"
#include "support/tBoardTest.h"

#include <gmock/gmock.h>

inline constexpr tBusTransferMode kMode = kBusTransferPlain;

class tFlavorTest : public tBoardTest {
protected:
   /// Of a bus object that is not wrapped.
   static tBusFlavor& flavorOf(iBus* bus) { return *static_cast<tBus*>(bus)->_getBusFlavor(); }
   static tBusFlavorPCI& pciFlavorOf(iBus* bus) { return static_cast<tBusFlavorPCI&>(flavorOf(bus)); }

   /// An attribute's value, or its error.
   static std::int64_t answer(iBus* bus, tBusAttribute32Bit attribute, u32 index = 0)
   {
      i32 status = 0;
      u32 const value = bus->get(attribute, index, &status);
      return _valueOr(value, status);
   }

   static std::int64_t answer(iBus* bus, tBusAttribute64Bit attribute, tBusWindowType type, u32 occurrence)
   {
      i32 status = 0;
      u64 const value = bus->get(attribute, type, occurrence, &status);
      return _valueOr(value, status);
   }

   static bool hasLoggedAProblem() { return nSim::takeConsole().find("Problem initializing ") != std::string::npos; }

   template <typename T>
   static tSSVector<T> listOf(std::initializer_list<T> elements)
   {
      tSSVector<T> list;
      for (T const& element : elements) list.push_back(element);
      return list;
   }

private:
   static std::int64_t _valueOr(std::int64_t value, i32 status)
   {
      if (status >= 0) return value;

      // A failed call must also have returned 0; its negative status then takes the value's place.
      EXPECT_EQ(value, 0);
      return status;
   }
};
