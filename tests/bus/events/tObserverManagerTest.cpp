#include <qvzor/core/tObserverManager.h>

#include "bus/tree/tTreeTest.h"

namespace {

using namespace nQVZOR170::nObserverManager;
using ObserverManager = tModuleTest;

struct tCountingGroup : iObjectGroup {
   void notify(iMemento*, i32*) override { ++notifications; }
   void complete(iMemento*, i32*) override {}

   int notifications = 0;
};

TEST_F(ObserverManager, KeepsOneGroupForEachKey)
{
   tObserverManager manager{kMemDefault};
   tCountingGroup first, second;
   manager.insertGroup(1, &first, nullptr);
   manager.insertGroup(2, &second, nullptr);
   EXPECT_EQ(STATUS_OF(manager.insertGroup(1, &second, status)), kStatusInvalidValue);

   for (u32 key : {1, 1, 2, 3}) EXPECT_EQ(STATUS_OF(manager.notifyGroup(key, nullptr, status)), kStatusSuccess);
   EXPECT_EQ(first.notifications, 2);
   EXPECT_EQ(second.notifications, 1);

   EXPECT_EQ(manager.removeGroup(1, nullptr), &first);
   EXPECT_FALSE(manager.isValidGroupKey(1, nullptr));
   EXPECT_TRUE(manager.isValidGroupKey(2, nullptr));
   EXPECT_EQ(STATUS_OF(manager.removeGroup(1, status)), kStatusInvalidValue);
   EXPECT_EQ(manager.removeGroup(2, nullptr), &second);
}

} // namespace
