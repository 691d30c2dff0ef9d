// Random sequences of what a driver may do with a channel, on both chips, checked at each step against a plain model of
// what the driver asked for: the bytes in its buffers and at the device, the totals, what each observer hears, and that
// the words which a start sent are those that a build from the settings gives.
//
// `./dev test` runs a bounded set of seeds. With QVZOR_SOAK_SECONDS set, the test goes on with new seeds for that long,
// from QVZOR_FIRST_SEED if that is set; a failure names its seed and the steps that led to it.
#include "dma/tChipTest.h"
#include "support/soak.h"

#include <optional>
#include <random>
#include <sstream>

namespace {

using namespace nRegister;

constexpr std::uint32_t kBoundedSeeds = 200;
constexpr u32 kSteps = 40;

/// Buffers are multiples of the first, pauses and feeds of the second, so that every sample begins a memory unit and
/// every buffer ends a sample: the model need not know what the FIFO holds of a unit.
constexpr u32 kBufferGrain = 8, kFeedGrain = 4;

constexpr u32 kSampleSizes[]{1, 2, 4, 8};
constexpr u32 kWidths[]{1, 2, 4};

/// Settings that shape only the words, with values that a transfer runs with.
constexpr std::pair<tDMAAttr, tDMAAttrVal> kWordSettings[]{
   {kDMAAttrMemoryPriority, kDMAMemoryPriorityLowest},
   {kDMAAttrMemoryPriority, kDMAMemoryPriorityHighest},
   {kDMAAttrDevicePriority, kDMADevicePriorityNormal},
   {kDMAAttrDevicePriority, kDMADevicePriorityLow},
   {kDMAAttrFIFONotFullTripPoint, kDMATripPoint3},
   {kDMAAttrFIFONotFullTripPoint, kDMATripPointDefault},
   {kDMAAttrFIFONotEmptyTripPoint, kDMATripPoint2},
   {kDMAAttrFIFONotEmptyTripPoint, kDMATripPointDefault},
   {kDMAAttrPrefetch, kDMADisabled},
   {kDMAAttrPrefetch, kDMAEnabled},
   {kDMAAttrSpare, kDMATrue},
   {kDMAAttrSpare, kDMAFalse},
};

/// A node of the list as the chip walks it: a piece of a buffer, or a mark of the ELC.
struct tPiece {
   static constexpr int kMark = -1;

   int buffer = kMark;
   u32 offset = 0; ///< in the buffer
   u32 size = 0;

   bool isMark() const { return buffer == kMark; }
};

/// Where the chip stalls for a pause: at this offset of a buffer, after the byte before it.
struct tPlace {
   int buffer;
   u32 offset;
};

/// An observer of the model's, with a recorder of its own.
struct tRegistration {
   tSpecification specification;
   u32 recorder;
};

class Sequences : public tChipTest {
protected:
   void runSequence(std::uint32_t seed)
   {
      _random.seed(seed);
      std::uint32_t const chip = chance(50) ? nSim::kNewerChipB : nSim::kOlderChip;
      _hasELC = chance(50);
      _hasDAR = chance(40);
      tInfValues inf{{"ELC", _hasELC}, {"DAR", _hasDAR}};
      if (_hasELC && chance(30)) inf.emplace("ELCCaching", 1);
      _steps.clear();
      _note("board", chip == nSim::kOlderChip ? "older" : "newer", "ELC", _hasELC, "DAR", _hasDAR);
      boot({.chip = chip, .inf = inf, .seed = chance(25) ? seed : 0});

      // The recorders outlive the channels, which the boot has given back.
      _real.clear();
      _buffers.clear();
      _recorders.clear();
      _heard.clear();
      _overrunsHeard.clear();
      _overruns = 0;
      _method = kDMASnapshotDAR;
      _fed = 0;
      _produced = 0;
      _sent.clear();
      _hasEnded = false;
      _starts();

      // Drivers set the shape of their transfers first, so that is where the draw leans.
      if (chance(50)) _setRing(true);
      if (chance(40)) _setMethod(kDMASnapshotMAR);
      if (chance(70)) _setBuffer();
      for (u32 step = 0; step < kSteps && !HasFailure(); ++step) {
         _takeStep();
         _check();
      }
      if (_state != kDMAInactive && !HasFailure()) {
         _stop();
         _check();
      }
      if (HasFailure()) {
         std::ostringstream steps;
         for (std::string const& each : _steps) steps << "\n  " << each;
         ADD_FAILURE() << "after these steps:" << steps.str();
      }
   }

private:
   u32 draw(u32 low, u32 high) { return std::uniform_int_distribution<u32>{low, high}(_random); }
   bool chance(u32 percent) { return draw(1, 100) <= percent; }

   template <typename tValues>
   auto pick(tValues const& values)
   {
      return *(std::begin(values) + draw(0, u32(std::size(values) - 1)));
   }

   template <typename tValue>
   tValue pick(std::initializer_list<tValue> values)
   {
      return pick<std::initializer_list<tValue>>(values);
   }

   /// Writes down a step, for the report of a failure. Attribute values are in hexadecimal, as in the headers.
   template <typename... tParts>
   void _note(tParts const&... parts)
   {
      std::ostringstream step;
      auto const put = [&step](auto const& part) {
         if constexpr (std::is_enum_v<std::decay_t<decltype(part)>>)
            step << std::hex << "0x" << u32(part) << std::dec << ' ';
         else
            step << part << ' ';
      };
      (put(parts), ...);
      _steps.push_back(step.str());
   }

   // The steps.

   void _takeStep()
   {
      bool const isMoving = _state != kDMAInactive;
      if (isMoving && chance(45)) return _feed();
      u32 const roll = draw(1, 100);
      if (roll <= 12) return _setBuffer();
      if (roll <= 20) return _appendBuffer();
      if (roll <= 30) return _addObserver();
      if (roll <= 34) return _removeObserver();
      if (roll <= 40) return _setPause();
      if (roll <= 46) return isMoving ? _feed() : _changeSetting();
      if (roll <= 62) return _start();
      if (roll <= 66) return _pause();
      if (roll <= 69) return _flush();
      if (roll <= 76) return _stop();
      if (roll <= 80) return _program();
      if (roll <= 84) return _feed();
      if (roll <= 87) return _reset();
      if (roll <= 89) return _relinquishAndReserve();
      return isMoving ? _feed() : _changeSetting();
   }

   void _feed()
   {
      // Between two events of a ring the MAR must not go round once more, or the laps could not be told.
      u32 const lap = _listBytes();
      u32 most = 3 * std::max(lap, kBufferGrain);
      if (_isRing && _method == kDMASnapshotMAR) most = std::max(std::min(lap, _lapInProgress()), kFeedGrain);
      u32 const bytes = kFeedGrain * draw(1, most / kFeedGrain);
      _note("feed", bytes);

      board->feed(0, bytes);
      nSim::settle();
      _fed += bytes;
      if (_state == kDMARunning) _runChip();
   }

   void _setBuffer()
   {
      bool const isMoving = _state != kDMAInactive;
      if (chance(25)) {
         tDMAAttrVal const mode = pick({kDMAShortDescriptors, kDMALongDescriptors});
         _note("transfer mode", mode);
         EXPECT_EQ(set(kDMAAttrTransferMode, mode), isMoving ? kStatusTransferInProgress : 0);
      }
      bool const isSource = chance(40);
      u32 const index = _newBuffer();
      _note(isSource ? "source" : "destination", _buffers[index].size());
      i32 const status = set(isSource ? kDMAAttrBufferSource : kDMAAttrBufferDestination, *_real[index]);
      if (isMoving) {
         EXPECT_EQ(status, kStatusTransferInProgress);
         return;
      }

      EXPECT_EQ(status, 0);
      _pieces = {{.buffer = int(index), .size = u32(_buffers[index].size())}};
      _isInbound = !isSource;
      _isRingClosed = false;
      if (!_clientChoseMethod) _method = kDMASnapshotDAR;
      _placePause();
      _knowsTotal = false;
   }

   void _appendBuffer()
   {
      bool const isMoving = _state != kDMAInactive;
      if (!isMoving && _pieces.empty() && chance(50)) {
         tDMAAttrVal const direction = pick({kDMADeviceToMemory, kDMAMemoryToDevice});
         _note("direction", direction);
         EXPECT_EQ(set(kDMAAttrDirection, direction), 0);
         _isInbound = direction == kDMADeviceToMemory;
      }
      u32 const index = _newBuffer();
      _note("append", _buffers[index].size());
      EXPECT_EQ(set(kDMAAttrAppendedBuffer, *_real[index]), 0);

      _pieces.push_back({.buffer = int(index), .size = u32(_buffers[index].size())});
      if (_isRingClosed) _prepareRing();
      _placePause();
      if (_isArmed && _state == kDMARunning && _pauseSample > _total()) _pauseRegister = _pausePosition;
      if (isMoving) {
         _keepsWords = false;
      } else {
         _knowsTotal = false;
      }
   }

   void _addObserver()
   {
      tSpecification specification;
      u32 const recorder = u32(_recorders.size());
      tRecorder& observer = _recorders.emplace_back();
      _heard.emplace_back();
      _overrunsHeard.emplace_back();
      u32 const listSamples = std::max(_listBytes() / _sampleBytes, u32{1});
      switch (draw(1, 10)) {
      case 1:
      case 2:
      case 3:
      case 4: {
         u32 const everyN = draw(std::max(listSamples / 8, u32{1}), 2 * listSamples);
         specification = tSpecification::forEveryN(observer, everyN, draw(0, everyN - 1));
         _note("every", everyN, "phase", specification.phase);
         break;
      }
      case 5: specification = tSpecification::forSample(observer, draw(1, 3 * listSamples)); break;
      case 6:
      case 7: specification = tSpecification::forPauses(observer); break;
      case 8:
      case 9: specification = tSpecification::forCompletion(observer); break;
      default:
         specification = chance(80) ? tSpecification::forErrors(observer) : tSpecification::forInterrupts(observer);
      }
      if (specification.kind != kDMAObserveSampleTransferred || specification.everyN == 0)
         _note("observe", specification.kind, specification.sample.value());

      i32 const status = add(specification);
      if (_state != kDMAInactive) {
         EXPECT_EQ(status, kStatusTransferInProgress);
         return;
      }
      bool const marksSamples = specification.kind == kDMAObserveSampleTransferred;
      if (marksSamples && _pieces.empty()) {
         EXPECT_EQ(status, kStatusNotPossible);
         return;
      }

      EXPECT_EQ(status, 0);
      _registrations.push_back({specification, recorder});
      if (specification.kind == kDMAObservePause) _mask |= nDMAInterrupt::kPause;
      if (specification.kind == kDMAObserveTransferComplete) _mask |= nDMAInterrupt::kTransferComplete;
      if (marksSamples) {
         _mask |= _hasELC ? nDMAInterrupt::kELC : nDMAInterrupt::kLink;
         _placeEvents(specification);
      }
   }

   void _removeObserver()
   {
      if (_registrations.empty()) return _note("nothing to remove");
      u32 const index = draw(0, u32(_registrations.size() - 1));
      tSpecification const specification = _registrations[index].specification;
      _note("remove", specification.kind);
      i32 const status = remove(specification);
      if (_state != kDMAInactive) {
         EXPECT_EQ(status, kStatusTransferInProgress);
         return;
      }

      EXPECT_EQ(status, 0);
      _registrations.erase(_registrations.begin() + index);
      if (specification.kind == kDMAObservePause && !_observes(kDMAObservePause)) _mask &= ~nDMAInterrupt::kPause;
   }

   /// While the channel runs, the pause is only moved ahead, or now and then refused for lying behind.
   void _setPause()
   {
      std::uint64_t const lapSamples = std::max(_listBytes() / _sampleBytes, u32{kFeedGrain});
      std::uint64_t sample = chance(20) ? 0 : kFeedGrain * draw(1, u32(2 * lapSamples / kFeedGrain + 1));
      bool const isRunning = _state == kDMARunning;
      if (isRunning && chance(85)) sample = (_total() / kFeedGrain + draw(1, 8)) * kFeedGrain;
      _note("pause at", sample);

      i32 const status = set(kDMAAttrPauseAtSample, u64(sample));
      bool const isBehind = isRunning && sample <= _total();
      EXPECT_EQ(status, isBehind ? kStatusBadOffset : 0);
      _pauseSample = sample;
      _placePause();
      if (_isArmed && isRunning && !isBehind) _pauseRegister = _pausePosition;
      if (_state != kDMAInactive) _keepsWords = false;
   }

   /// Settings that the channel reckons with at once are changed only while it is inactive.
   void _changeSetting()
   {
      switch (draw(1, 5)) {
      case 1: _setRing(chance(50)); break;
      case 2: {
         // Events placed for a smaller sample would fall inside one of the new size.
         if (!std::ranges::all_of(_pieces, [](tPiece const& piece) { return piece.size % kBufferGrain == 0; }))
            return _note("no new sample size: events lie between samples");
         _sampleBytes = pick(kSampleSizes);
         _note("sample bytes", _sampleBytes);
         EXPECT_EQ(set(kDMAAttrBytesPerSample, _sampleBytes), 0);
         break;
      }
      case 3: {
         tDMAU32Attr const side = pick({kDMAAttrBytesPerTransfer, kDMAAttrMemoryWidth, kDMAAttrDeviceWidth});
         u32 const width = pick(kWidths);
         _note("width", side, width);
         EXPECT_EQ(set(side, width), 0);
         break;
      }
      case 4: _setMethod(pick({kDMASnapshotDAR, kDMASnapshotMAR})); break;
      default: {
         auto const [id, value] = pick(kWordSettings);
         _note("setting", id, value);
         EXPECT_EQ(set(id, value), 0);
      }
      }
      _knowsTotal = false;
   }

   void _setRing(bool isRing)
   {
      _isRing = isRing;
      _note("ring", _isRing);
      EXPECT_EQ(set(kDMAAttrRingMode, _isRing ? kDMATrue : kDMAFalse), 0);
      _knowsTotal = false;
   }

   void _setMethod(tDMAAttrVal method)
   {
      _method = method;
      _clientChoseMethod = true;
      _note("method", _method);
      EXPECT_EQ(set(kDMAAttrSnapshotMethod, _method), 0);
      _knowsTotal = false;
   }

   void _start()
   {
      if (_wouldLoseLaps()) return _note("no start: the chip would go round more than once without an event");
      if (_state == kDMAPaused && chance(30)) {
         _note("resume by the state");
         EXPECT_EQ(set(kDMAAttrState, kDMARunning), 0);
         return _resume();
      }
      if (_state != kDMAInactive) {
         _note("start");
         EXPECT_EQ(control(kDMAStart), 0);
         if (_state == kDMAPaused) _resume();
         return;
      }

      // A pause would hold the chip for good if nobody were told of it.
      if (_pauseSample != 0 && !_observes(kDMAObservePause)) {
         if (chance(50)) {
            while (!_observes(kDMAObservePause)) _addObserver();
         } else {
            _note("pause at", 0);
            EXPECT_EQ(set(kDMAAttrPauseAtSample, u64{}), 0);
            _pauseSample = 0;
         }
      }
      _note("start");
      takeWrites();
      i32 const status = control(kDMAStart);
      if (_pieces.empty()) {
         EXPECT_EQ(status, kStatusNotPossible);
         return;
      }

      EXPECT_EQ(status, 0);
      tAccesses writes = takeWrites();
      auto const command = std::ranges::find(writes, nSim::tAccess{kCommand, 2, 1});
      EXPECT_NE(command, writes.end());
      _startWords.assign(writes.begin(), command);
      _keepsWords = true;

      _programModel();
      _isArmed = _pauseSample != 0;
      _pauseRegister = _isArmed ? _pausePosition : std::nullopt;
      _state = kDMARunning;
      _hasWalkedOff = false;
      _fetch(0);
      _runChip();
   }

   void _resume()
   {
      _state = kDMARunning;
      _pauseRegister = _isArmed ? _pausePosition : std::nullopt;
      if (_hasWalkedOff) return _complete();
      _runChip();
   }

   void _pause()
   {
      _note("pause");
      EXPECT_EQ(control(kDMAPause), _state == kDMARunning ? kStatusNotPossible : 0);
   }

   void _flush()
   {
      _note("flush");
      EXPECT_EQ(control(kDMAFlush), _state == kDMARunning ? kStatusTransferInProgress : 0);
   }

   void _stop()
   {
      _note("stop");
      EXPECT_EQ(control(kDMAStop), 0);
      if (_state != kDMAInactive) _complete();
   }

   void _program()
   {
      _note("program");
      i32 const status = control(kDMAProgram);
      if (_state != kDMAInactive) {
         EXPECT_EQ(status, kStatusTransferInProgress);
         return;
      }
      if (_pieces.empty()) {
         EXPECT_EQ(status, kStatusNotPossible);
         return;
      }
      EXPECT_EQ(status, 0);
      _programModel();
   }

   void _reset()
   {
      _note("reset");
      EXPECT_EQ(control(kDMAReset), 0);
      if (_state != kDMAInactive) _complete();
      _starts();
   }

   void _relinquishAndReserve()
   {
      _note("relinquish and reserve");
      EXPECT_EQ(STATUS_OF(bus->relinquishDMAResources(channel, status)), 0);
      EXPECT_EQ(channel, nullptr);
      if (_state != kDMAInactive) _complete();
      channel = bus->reserveDMAResources(0, 0, nullptr);
      ASSERT_TRUE(channel);
      _starts();
      // A channel reserved again keeps nothing of its last holder.
      _method = kDMASnapshotDAR;
      EXPECT_EQ(get(kDMAAttrSnapshotMethod), _method);
   }

   // The model.

   /// A new channel's, or one's after a reset.
   void _starts()
   {
      _mask = nDMAInterrupt::kTransferComplete | (_hasDAR   ? nDMAInterrupt::kDAR
                                                  : _hasELC ? nDMAInterrupt::kELC
                                                            : nDMAInterrupt::kLink);
      _isRing = _isInbound = _clientChoseMethod = false;
      _sampleBytes = 2;
      _pauseSample = 0;
      _pausePosition.reset();
      _pieces.clear();
      _registrations.clear();
      _state = kDMAInactive;
      _isRingClosed = false;
      _knowsTotal = false;
      _keepsWords = false;
   }

   u32 _newBuffer()
   {
      u32 const size = kBufferGrain * draw(1, pick({2, 16, 128, 512}));
      tBuffer& buffer = newBuffer(size);
      std::vector<u8> bytes(size);
      for (u8& byte : bytes) byte = u8(draw(0, 255));
      std::ranges::copy(bytes, buffer.bytes().begin());
      _real.push_back(&buffer);
      _buffers.push_back(std::move(bytes));
      return u32(_buffers.size() - 1);
   }

   u32 _listBytes() const
   {
      u32 bytes = 0;
      for (tPiece const& piece : _pieces) bytes += piece.size;
      return bytes;
   }

   std::uint64_t _total() const { return _moved / _sampleBytes; }

   bool _observes(tDMAObserverKind kind) const
   {
      return std::ranges::any_of(_registrations, [&](auto const& each) { return each.specification.kind == kind; });
   }

   /// A chip that has taken up the last node before more were appended goes round once more without them.
   u32 _lapInProgress() const
   {
      bool const goesRoundWithout = _state != kDMAInactive && _nextPiece == 0 && _piece + 1 < int(_pieces.size());
      u32 bytes = 0;
      for (int index = 0; index < int(_pieces.size()) && (!goesRoundWithout || index <= _piece); ++index)
         bytes += _pieces[index].size;
      return bytes;
   }

   /// The chip moves all it has been fed at once, and the MAR cannot tell how often it went round meanwhile.
   bool _wouldLoseLaps() const
   {
      return _isRing && _method == kDMASnapshotMAR && _fed > std::min(_listBytes(), _lapInProgress());
   }

   bool _reportsByELC() const { return _hasELC && (_mask & nDMAInterrupt::kELC); }
   bool _reportsByLinks() const { return _mask & nDMAInterrupt::kLink; }

   /// In a ring, the end of each lap raises an event of the ELC, unless the DAR's own interrupt keeps the count.
   bool _marksLaps() const
   {
      bool const countsByDAR = _hasDAR && (_mask & nDMAInterrupt::kDAR) && _method == kDMASnapshotDAR;
      return (_mask & nDMAInterrupt::kELC) && !countsByDAR;
   }

   /// Makes a piece begin at `offset`, and marks it there if the chip has an ELC.
   void _placeEvent(u32 offset)
   {
      u32 start = 0;
      std::size_t at = _pieces.size();
      for (std::size_t index = 0; index < _pieces.size(); ++index) {
         tPiece& piece = _pieces[index];
         if (piece.isMark()) continue;
         if (offset < start + piece.size) {
            at = index;
            if (u32 const into = offset - start) {
               tPiece const rest{piece.buffer, piece.offset + into, piece.size - into};
               piece.size = into;
               _pieces.insert(_pieces.begin() + std::ptrdiff_t(++at), rest);
            }
            break;
         }
         start += piece.size;
      }
      if (_hasELC && !(at > 0 && _pieces[at - 1].isMark()))
         _pieces.insert(_pieces.begin() + std::ptrdiff_t(at), tPiece{});
   }

   /// From the first, N samples and the phase on, every N samples to the end of the list. The ring is opened for that.
   void _placeEvents(tSpecification const& specification)
   {
      _isRingClosed = false;
      std::uint64_t const bytes = _listBytes();
      std::uint64_t const first = specification.everyN ? std::uint64_t{specification.everyN} + specification.phase
                                                       : std::uint64_t{specification.sample};
      std::uint64_t const step = std::uint64_t{specification.everyN} * _sampleBytes;
      std::uint64_t offset = first * _sampleBytes % bytes;
      for (offset = offset ? offset : bytes; offset <= bytes; offset += step) {
         _placeEvent(u32(offset));
         if (step == 0) break;
      }
   }

   /// The place in the list where the chip stalls for the pause.
   std::optional<tPlace> _placeOfPause() const
   {
      u32 const bytes = _listBytes();
      if (_pauseSample == 0 || bytes == 0) return {};
      u32 const end = u32((_pauseSample * _sampleBytes - 1) % bytes + 1);
      u32 start = 0;
      for (tPiece const& piece : _pieces) {
         if (piece.isMark()) continue;
         if (end - 1 < start + piece.size) return tPlace{piece.buffer, piece.offset + end - start};
         start += piece.size;
      }
      return {};
   }

   void _placePause() { _pausePosition = _placeOfPause(); }

   /// A ring that the MAR counts needs an event at the end of each lap.
   void _prepareRing()
   {
      if (_method == kDMASnapshotMAR && !_reportsByELC() && !_reportsByLinks())
         _mask |= _hasELC ? nDMAInterrupt::kELC : nDMAInterrupt::kLink;
      if (_marksLaps()) _placeEvent(_listBytes());
   }

   void _programModel()
   {
      _isRingClosed = _isRing;
      if (_isRing) _prepareRing();
      _placePause();
      _moved = _reported = _mayHaveReported = _pauseCheck = 0;
      _knowsTotal = true;
   }

   int _nextOf(int piece) const
   {
      if (piece + 1 < int(_pieces.size())) return piece + 1;
      return _isRingClosed ? 0 : kNoPiece;
   }

   /// The chip's move to the next data, past marks, each of which the ELC reports. Answers how many it reports.
   u32 _fetch(int piece)
   {
      u32 reports = 0;
      for (; piece != kNoPiece && _pieces[piece].isMark(); piece = _nextOf(piece)) reports += _reportsByELC();
      if (piece == kNoPiece) {
         _hasWalkedOff = true;
      } else {
         _piece = piece;
         _doneInPiece = 0;
         _nextPiece = _nextOf(piece);
      }
      return reports;
   }

   /// The chip moves what it has been fed until it stalls or ends; the handlers follow each stop.
   void _runChip()
   {
      bool hasELCEvent = false;
      while (_state == kDMARunning) {
         bool reports = false, stalls = false;
         u32 marks = 0;
         while (_fed > 0 && !_hasWalkedOff && !stalls) {
            tPiece const piece = _pieces[_piece];
            u32 const at = piece.offset + _doneInPiece;
            u32 bytes = std::min(_fed, piece.size - _doneInPiece);
            if (_pauseRegister && _pauseRegister->buffer == piece.buffer && _pauseRegister->offset > at &&
                _pauseRegister->offset - at <= bytes && _pauseRegister->offset <= piece.offset + piece.size) {
               bytes = _pauseRegister->offset - at;
               stalls = true;
            }
            _move(piece, at, bytes);
            if (_doneInPiece == piece.size) {
               reports |= _reportsByLinks();
               marks += _fetch(_nextPiece);
            }
         }
         // The ELC's handler may come after the chip's has let it go on, and then see the new total.
         if (hasELCEvent) _mayHaveReported = std::max(_mayHaveReported, _total());
         hasELCEvent |= marks > 0;
         if (marks > 1) ++_overruns;
         if (reports || marks > 0) _reportSamples();
         if (stalls) {
            if (_servicePause()) continue;
            return;
         }
         if (_hasWalkedOff) _complete();
         return;
      }
   }

   void _move(tPiece const& piece, u32 at, u32 bytes)
   {
      std::vector<u8>& buffer = _buffers[piece.buffer];
      for (u32 index = at; index < at + bytes; ++index) {
         if (_isInbound) {
            buffer[index] = u8(nSim::patternAt(_produced++));
         } else {
            _sent.push_back(buffer[index]);
         }
      }
      _doneInPiece += bytes;
      _moved += bytes;
      _fed -= bytes;
   }

   /// Answers whether the chip goes on.
   bool _servicePause()
   {
      bool const isAtPause = _pauseSample > _pauseCheck && _pauseSample <= _total();
      _pauseCheck = _total();
      if (!isAtPause) {
         _pauseRegister = _pausePosition;
         return true;
      }
      _state = kDMAPaused;
      _hear(kDMAObservePause, "pause " + std::to_string(_pauseSample));
      return false;
   }

   void _complete()
   {
      _state = kDMAInactive;
      _isRingClosed = false;
      _hear(kDMAObserveTransferComplete, "complete");
      _reportSamples();
      _hasEnded = true;
   }

   void _hear(tDMAObserverKind kind, std::string const& event)
   {
      for (auto const& [specification, recorder] : _registrations) {
         if (specification.kind == kind) _heard[recorder].push_back(event);
      }
   }

   /// A handler tells of the samples since the last that it told of, up to the total.
   void _reportSamples()
   {
      for (auto const& [specification, recorder] : _registrations) {
         tEvents const samples = _samplesBetween(specification, _reported, _total());
         _heard[recorder].insert(_heard[recorder].end(), samples.begin(), samples.end());
      }
      _reported = std::max(_reported, _total());
      _mayHaveReported = std::max(_mayHaveReported, _reported);
   }

   /// Those after `previous` up to and including `current` that a sample observer asked for.
   static tEvents _samplesBetween(tSpecification const& specification, std::uint64_t previous, std::uint64_t current)
   {
      tEvents samples;
      if (specification.kind != kDMAObserveSampleTransferred) return samples;
      std::uint64_t const exact = specification.sample;
      if (previous < exact && exact <= current) samples.push_back(std::to_string(exact));
      if (u32 const everyN = specification.everyN) {
         std::uint64_t sample = previous + 1;
         sample += (specification.phase + everyN - sample % everyN) % everyN;
         for (; sample <= current; sample += everyN) samples.push_back(std::to_string(sample));
      }
      return samples;
   }

   // The checks.

   /// What the model says that an observer has heard, and perhaps a few more samples.
   void _expectHeard(u32 recorder)
   {
      tEvents const& events = _recorders[recorder].events;
      tEvents const& heard = _heard[recorder];
      tEvents maybe;
      for (auto const& [specification, index] : _registrations) {
         if (index == recorder) maybe = _samplesBetween(specification, _reported, _mayHaveReported);
      }
      if (maybe.empty() || events.size() <= heard.size()) {
         EXPECT_EQ(events, heard) << "observer " << recorder;
         return;
      }
      tEvents most = heard;
      most.insert(most.end(), maybe.begin(), maybe.end());
      EXPECT_TRUE(events.size() <= most.size() && std::ranges::equal(events, std::span{most}.first(events.size())))
         << "observer " << recorder << " heard " << testing::PrintToString(events) << ", not "
         << testing::PrintToString(heard) << " and perhaps the first of " << testing::PrintToString(maybe);
   }

   /// Once the handlers have done what the step set off.
   void _check()
   {
      nSim::settle();
      EXPECT_EQ(get(kDMAAttrState), _state);
      EXPECT_EQ(get(kDMAAttrInterruptMask), _mask);
      EXPECT_EQ(board->requestLine(0).fed, _fed);
      if (_knowsTotal) {
         EXPECT_EQ(total(), _total());
      }
      // The ELC's handler may take the overruns of several stalls of the step together.
      for (auto const& [specification, recorder] : _registrations) {
         if (specification.kind != kDMAObserveError) continue;
         _overrunsHeard[recorder].first += _overruns != 0;
         _overrunsHeard[recorder].second += _overruns;
      }
      _overruns = 0;
      for (u32 index = 0; index < _recorders.size(); ++index) {
         tEvents const& events = _recorders[index].events;
         auto const [least, most] = _overrunsHeard[index];
         if (most != 0) {
            EXPECT_THAT(events, testing::Each("error " + std::to_string(kStatusELCOverrun))) << "observer " << index;
            EXPECT_THAT(events.size(), testing::AllOf(testing::Ge(least), testing::Le(most))) << "observer " << index;
         } else {
            _expectHeard(index);
         }
      }
      for (u32 index = 0; index < _buffers.size(); ++index) {
         EXPECT_TRUE(std::ranges::equal(_real[index]->bytes(), _buffers[index])) << "buffer " << index;
      }
      EXPECT_TRUE(std::ranges::equal(received(), _sent)) << "what the device was sent";

      // A build from the settings alone gives the words that the run started with.
      if (std::exchange(_hasEnded, false) && _keepsWords && !HasFailure() && chance(50)) {
         _note("program with a setting that changes nothing");
         takeWrites();
         EXPECT_EQ(set(kDMAAttrSpare, get(kDMAAttrSpare)), 0);
         EXPECT_EQ(control(kDMAProgram), 0);
         EXPECT_EQ(takeWrites(), _startWords);
         _programModel();
      }
   }

   static constexpr int kNoPiece = -1;

   std::mt19937 _random;
   std::vector<std::string> _steps;

   bool _hasELC = false;
   bool _hasDAR = false;

   // What the driver asked for.
   u32 _mask = 0;
   bool _isRing = false;
   bool _isInbound = false;
   bool _clientChoseMethod = false;
   tDMAAttrVal _method = kDMASnapshotDAR;
   u32 _sampleBytes = 2;
   std::uint64_t _pauseSample = 0;
   std::vector<tRegistration> _registrations;

   // The buffers, what they must hold, and the list.
   std::vector<tBuffer*> _real;
   std::vector<std::vector<u8>> _buffers;
   std::vector<tPiece> _pieces;

   // What each observer has heard, by its recorder.
   std::deque<tRecorder> _recorders;
   std::vector<tEvents> _heard;

   /// The device tells of an overrun when the chip passes a second mark before the ELC's handler has come. How many
   /// each error observer may have heard of, at least and at most.
   std::vector<std::pair<u32, u32>> _overrunsHeard;
   u32 _overruns = 0; ///< in this step

   // The run, as the chip and the handlers go through it.
   tDMAAttrVal _state = kDMAInactive;
   bool _isRingClosed = false;
   int _piece = 0;
   u32 _doneInPiece = 0;
   int _nextPiece = kNoPiece;
   bool _hasWalkedOff = false;
   bool _hasEnded = false;
   bool _isArmed = false;
   std::optional<tPlace> _pausePosition;
   std::optional<tPlace> _pauseRegister;
   std::uint64_t _moved = 0;
   std::uint64_t _reported = 0;
   std::uint64_t _mayHaveReported = 0;
   std::uint64_t _pauseCheck = 0;
   bool _knowsTotal = false;
   bool _keepsWords = false;
   tAccesses _startWords;

   // The device.
   u32 _fed = 0;
   std::uint64_t _produced = 0;
   std::vector<u8> _sent;
};

TEST_F(Sequences, KeepEveryByteTotalAndNotificationThatTheDriverAskedFor)
{
   runSeeds(kBoundedSeeds, "sequences", [&](std::uint32_t seed) { runSequence(seed); });
}

} // namespace
