#pragma once

#include <qvzor/status.h>
#include <qvzor/string.h>

#include "inf/tDevInfDocument.h"

/// Turns the bytes of one INF file into a document. A mistake in the file, of whatever kind, is kStatusSyntax; after
/// the first error the rest of the file changes nothing.
class tDevInfParser {
public:
   enum class tToken : u32 { kString = 0, kNewLine = '\n', kComma = ',', kEquals = '=' };

   /// Forms sections and entries from tokens.
   class tBuilder {
   public:
      explicit tBuilder(tDevInfDocument& document) : _document{document} {}

      /// `text` matters only for a string.
      void addToken(tToken token, std::string_view text, tStatus& status);
      tDevInfDocument& finish(tStatus& status);

   private:
      using tState = void (tBuilder::*)(tToken, std::string_view, tStatus&);

      void _stateInitial(tToken token, std::string_view text, tStatus& status);
      void _stateNewEntry(tToken token, std::string_view text, tStatus& status);
      void _stateAddEntry(tToken token, std::string_view text, tStatus& status);

      void _beginSection(std::string_view header, tStatus& status);
      void _beginEntry(std::string_view firstItem, tStatus& status);
      void _appendEmptyItem(tStatus& status);

      tState _state = &tBuilder::_stateInitial;
      tDevInfDocument& _document;
      tDevInfSection* _section = nullptr;
      tDevInfEntry* _entry = nullptr;
      tSSVector<char const*>* _items = nullptr; ///< The side of the entry that is being filled.
   };

   /// Cuts bytes into tokens. It allocates nothing.
   class tTokenizer {
   public:
      explicit tTokenizer(tBuilder& builder) : _builder{builder} {}

      void process(char const* bytes, u32 count, tStatus& status);

      /// Completes a last line that has no line end.
      tDevInfDocument& finish(tStatus& status);

   private:
      using tState = void (tTokenizer::*)(char, tStatus&);

      static constexpr u32 kTokenBufferSize = 1024;

      void _stateInitial(char character, tStatus& status);
      void _stateString(char character, tStatus& status);
      void _stateLookForMatching(char character, tStatus& status);
      void _stateComment(char character, tStatus& status);
      void _stateBackSlash(char character, tStatus& status);

      void _dispatch(char character, tStatus& status) { (this->*_state)(character, status); }
      void _setState(tState state);
      void _restoreState() { _setState(_previousState); }
      void _addChar(char character, tStatus& status);
      void _terminateString(tStatus& status);

      tState _state = &tTokenizer::_stateInitial;
      tState _previousState = &tTokenizer::_stateInitial;
      tBuilder& _builder;
      char _closingCharacter = 0;
      char _token[kTokenBufferSize] = {};
      u32 _length = 0;
   };

   tDevInfParser(char const* fileName, i32* status);

   char const* fileName() const { return _fileName.c_str(); }

   /// Takes the next piece of the file. A piece may end anywhere.
   void parse(char const* bytes, u32 count, i32* status);

   /// Ends the file and substitutes its strings. The document is whole only if the status is not negative.
   tDevInfDocument& finish(i32* status);

private:
   tSSString _fileName;
   tStatus _status;
   tDevInfDocument _document;
   tBuilder _builder{_document};
   tTokenizer _tokenizer{_builder};
};

/// Null with kStatusMemoryFull when memory runs out.
tDevInfParser* _createDevInfParser(char const* fileName, i32* status);

/// Null is ignored.
void _destroyDevInfParser(tDevInfParser* parser);
