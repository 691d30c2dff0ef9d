#include "inf/tDevInfParser.h"

#include <utility>

namespace {

bool isBlank(char character) { return character == ' ' || character == '\t'; }

} // namespace

void tDevInfParser::tTokenizer::process(char const* bytes, u32 count, tStatus& status)
{
   for (u32 i = 0; i < count && status.succeeded(); ++i) _dispatch(bytes[i], status);
}

tDevInfDocument& tDevInfParser::tTokenizer::finish(tStatus& status)
{
   process("\n", 1, status);
   if (_state != &tTokenizer::_stateInitial) status.set(kStatusSyntax);
   return _builder.finish(status);
}

/// Between tokens.
void tDevInfParser::tTokenizer::_stateInitial(char character, tStatus& status)
{
   switch (character) {
   case ' ':
   case '\t':
   case '\r': return;
   case '\n':
   case ',':
   case '=': return _builder.addToken(tToken(character), {}, status);
   case ';': return _setState(&tTokenizer::_stateComment);
   case '\\': return _setState(&tTokenizer::_stateBackSlash);
   }
   _setState(&tTokenizer::_stateString);
   _dispatch(character, status);
}

void tDevInfParser::tTokenizer::_stateString(char character, tStatus& status)
{
   switch (character) {
   case '\n':
   case '\r':
   case ',':
   case ';':
   case '=':
      _terminateString(status);
      if (status.succeeded()) _builder.addToken(tToken::kString, _token, status);
      _length = 0;
      _setState(&tTokenizer::_stateInitial);
      return _dispatch(character, status);
   case '\\': return _setState(&tTokenizer::_stateBackSlash);
   case '"':
   case '$':
   case '%':
   case '[':
      _closingCharacter = character == '[' ? ']' : character;
      if (character != '"') _addChar(character, status);
      return _setState(&tTokenizer::_stateLookForMatching);
   default: return _addChar(character, status);
   }
}

/// Inside quotes, brackets or a reference, where punctuation is text. The line's end closes them too, and is kept.
void tDevInfParser::tTokenizer::_stateLookForMatching(char character, tStatus& status)
{
   if (character == '\r') return;

   bool const closes = character == _closingCharacter;
   if (!closes || character != '"') _addChar(character, status);
   if (closes || character == '\n') _restoreState();
   if (character == '\n') _dispatch(character, status);
}

void tDevInfParser::tTokenizer::_stateComment(char character, tStatus& status)
{
   if (character != '\n') return;

   _restoreState();
   _dispatch(character, status);
}

/// A backslash that ends its line joins the next to it with a blank. Any other is text.
void tDevInfParser::tTokenizer::_stateBackSlash(char character, tStatus& status)
{
   if (isBlank(character) || character == '\r') return;

   if (character == '\n') {
      _restoreState();
      return _dispatch(' ', status);
   }
   _addChar('\\', status);
   _setState(&tTokenizer::_stateString);
   _dispatch(character, status);
}

void tDevInfParser::tTokenizer::_setState(tState state) { _previousState = std::exchange(_state, state); }

void tDevInfParser::tTokenizer::_addChar(char character, tStatus& status)
{
   if (_length == kTokenBufferSize - 1) return status.set(kStatusSyntax);
   _token[_length++] = character;
}

void tDevInfParser::tTokenizer::_terminateString(tStatus& status)
{
   while (_length > 0 && isBlank(_token[_length - 1])) --_length;
   _addChar('\0', status);
}
