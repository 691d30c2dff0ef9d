// Status codes and the rules for passing them.
//
// Most operations end with an `i32* status`: 0 is success, a negative value an error, a positive one a warning.
// Unless its header says otherwise, an operation
//  - takes a null pointer as a status that the caller does not want,
//  - does nothing, and returns 0, null or an empty object, when the status is already negative,
//  - stores an error only over 0 or a warning, and a warning only over 0.
// A caller can therefore make a run of calls and test the status once, at the end.
#pragma once

#include <qvzor/types.h>

inline constexpr i32 kStatusSuccess = 0;

inline constexpr i32 kStatusInvalidParameter = -50000;
inline constexpr i32 kStatusInvalidAttribute = -50001;
inline constexpr i32 kStatusInvalidHandle = -50002;
inline constexpr i32 kStatusInvalidValue = -50003;
inline constexpr i32 kStatusInvalidObject = -50004;
inline constexpr i32 kStatusBadSize = -50005;
inline constexpr i32 kStatusInvalidOperation = -50006;
inline constexpr i32 kStatusBadOffset = -50007;
inline constexpr i32 kStatusBadCount = -50008;
inline constexpr i32 kStatusBadWriteMode = -50009;
inline constexpr i32 kStatusBadReadOffset = -50010;
inline constexpr i32 kStatusBufferTooSmall = -50011;
inline constexpr i32 kStatusBadReadMode = -50012;
inline constexpr i32 kStatusBadWriteOffset = -50013;
inline constexpr i32 kStatusBadWriteCount = -50014;
inline constexpr i32 kStatusBadWindowType = -50016;
inline constexpr i32 kStatusMalformedAddress = -50018;
inline constexpr i32 kStatusThreadKindNotSupported = -50019;
inline constexpr i32 kStatusUnknownHandle = -50020;
inline constexpr i32 kStatusSyntax = -50020;
inline constexpr i32 kStatusUnknownKey = -50100;
inline constexpr i32 kStatusWindowNotReservable = kStatusUnknownKey;
inline constexpr i32 kStatusNotPresent = -50101;
inline constexpr i32 kStatusNotAvailable = -50104;
inline constexpr i32 kStatusAlreadyExists = -50105;
inline constexpr i32 kStatusInUse = -50106;
inline constexpr i32 kStatusAmbiguous = -50107;
inline constexpr i32 kStatusNotPossible = -50150;
inline constexpr i32 kStatusFirmwareFault = -50151;
inline constexpr i32 kStatusHardwareFault = -50152;
inline constexpr i32 kStatusOverflow = -50175;
inline constexpr i32 kStatusOSError = -50202;
inline constexpr i32 kStatusFileOpenFailed = -50204;
inline constexpr i32 kStatusFileCloseFailed = -50205;
inline constexpr i32 kStatusFileReadFailed = -50207;
inline constexpr i32 kStatusFileWriteFailed = -50208;
inline constexpr i32 kStatusBadFile = -50209;
inline constexpr i32 kStatusVersionTooNew = -50252;
inline constexpr i32 kStatusVersionTooOld = -50253;
inline constexpr i32 kStatusLegacyHeapNotSupported = -50254;
inline constexpr i32 kStatusSymbolNotFound = -50255;
inline constexpr i32 kStatusNotSupported = -50256;
inline constexpr i32 kStatusModuleNotFound = -50258;
inline constexpr i32 kStatusNoRootDevice = kStatusModuleNotFound;
inline constexpr i32 kStatusModuleUnloadFailed = -50262;
inline constexpr i32 kStatusDefunct = -50300;
inline constexpr i32 kStatusStartRefused = -50303;
inline constexpr i32 kStatusNoDefaultSpace = kStatusStartRefused;
inline constexpr i32 kStatusBadBuffer = -50351;
inline constexpr i32 kStatusMemoryFull = -50352;
inline constexpr i32 kStatusPageUnlockFailed = -50353;
inline constexpr i32 kStatusNoMatch = -50400;
inline constexpr i32 kStatusTransferInProgress = -50403;
inline constexpr i32 kStatusDMAOutputError = -50408;
inline constexpr i32 kStatusDMAInputError = -50409;
inline constexpr i32 kStatusDMADeviceError = -50412;
inline constexpr i32 kStatusDMAMemoryError = -50413;
inline constexpr i32 kStatusELCOverrun = -50450;
inline constexpr i32 kStatusDispatcherExists = -50500;
inline constexpr i32 kStatusListenerExists = -50501;
inline constexpr i32 kStatusSocketFailed = -50502;
inline constexpr i32 kStatusSocketMissing = -50503;
inline constexpr i32 kStatusTimeout = -50550;
inline constexpr i32 kStatusThreadNotFound = -50601;
inline constexpr i32 kStatusJoinFailed = -50602;
inline constexpr i32 kStatusMsgQFull = -50650;
inline constexpr i32 kStatusMsgQEmpty = -50651;
inline constexpr i32 kStatusSleepFailed = -50700;

inline constexpr i32 kWarningUnknownAttribute = 50001;
inline constexpr i32 kWarningResourceSpecified = kWarningUnknownAttribute;
inline constexpr i32 kWarningInvalidObject = 50004;
inline constexpr i32 kWarningSizeRaised = 50005;
inline constexpr i32 kWarningSyntax = 50020;
inline constexpr i32 kWarningAttributeAccess = 50100;
inline constexpr i32 kWarningRemoved = 50101;
inline constexpr i32 kWarningOneChannelOnly = kWarningRemoved;
inline constexpr i32 kWarningNoResources = 50102;
inline constexpr i32 kWarningCreated = 50104;
inline constexpr i32 kWarningAlreadyExists = 50105;
inline constexpr i32 kWarningNotPossible = 50150;
inline constexpr i32 kWarningHardwareFault = 50152;
inline constexpr i32 kWarningAlreadyOpen = 50200;
inline constexpr i32 kWarningClockBehind = 50202;
inline constexpr i32 kWarningUnknownEncoding = 50302;
inline constexpr i32 kWarningHeapNotEmpty = 50355;

/// The status that results when `next` happens after `current`: the first error wins, a warning only replaces 0.
constexpr i32 mergeStatus(i32 current, i32 next)
{
   return current == kStatusSuccess || (current > 0 && next < 0) ? next : current;
}

/// Like `mergeStatus`, but drops a warning in `next`.
i32 zorStatusSetStatusWithErrorDetails(i32 current, i32 next);

/// An operation's view of its status argument, or a status of its own. It converts to `i32*` to be passed on.
class tStatus {
public:
   tStatus() = default;
   explicit tStatus(i32* callerStatus) : _word{callerStatus ? callerStatus : &_own} {}
   tStatus(tStatus const&) = delete;
   tStatus& operator=(tStatus const&) = delete;

   i32 code() const { return *_word; }
   bool failed() const { return *_word < 0; }
   bool succeeded() const { return *_word >= 0; }

   /// Merges an error or a warning into the status.
   void set(i32 next) { *_word = mergeStatus(*_word, next); }

   /// Merges `next` and hands back `result`, for a one-line exit: `return status.set(kStatusMemoryFull, nullptr);`
   template <typename T>
   T set(i32 next, T result)
   {
      set(next);
      return result;
   }

   /// Stores `code` over whatever the status holds.
   void overwrite(i32 code) { *_word = code; }

   operator i32*() { return _word; }
   operator bool() = delete;

private:
   i32 _own = kStatusSuccess;
   i32* _word = &_own;
};
