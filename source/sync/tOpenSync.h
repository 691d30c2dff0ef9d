#pragma once

#include <qvzor/sync.h>

/// One reference to a synchronisation object, closed with its owner. Null when the open failed.
class tOpenSync {
public:
   tOpenSync(iSync::tParam const& param, i32* status) : _sync{syncOpen(param, status)} {}
   tOpenSync(iSync* existing, i32* status) : _sync{syncOpen(existing, status)} {}
   ~tOpenSync() { syncClose(_sync); }
   tOpenSync(tOpenSync const&) = delete;
   tOpenSync& operator=(tOpenSync const&) = delete;

   operator iSync*() const { return _sync; }
   iSync* operator->() const { return _sync; }

private:
   iSync* _sync;
};
