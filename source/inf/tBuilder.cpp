#include "inf/tDevInfParser.h"

void tDevInfParser::tBuilder::addToken(tToken token, std::string_view text, tStatus& status)
{
   if (status.succeeded()) (this->*_state)(token, text, status);
}

tDevInfDocument& tDevInfParser::tBuilder::finish(tStatus& status)
{
   if (_state != &tBuilder::_stateInitial) status.set(kStatusSyntax);
   return _document;
}

/// At the start of a line.
void tDevInfParser::tBuilder::_stateInitial(tToken token, std::string_view text, tStatus& status)
{
   if (token == tToken::kNewLine) return;
   if (token != tToken::kString) return status.set(kStatusSyntax);

   if (text.starts_with('['))
      _beginSection(text, status);
   else
      _beginEntry(text, status);
}

/// After an item.
void tDevInfParser::tBuilder::_stateNewEntry(tToken token, std::string_view /*text*/, tStatus& status)
{
   switch (token) {
   case tToken::kString: return status.set(kStatusSyntax);
   case tToken::kNewLine: _state = &tBuilder::_stateInitial; return;
   case tToken::kComma: return _appendEmptyItem(status);
   case tToken::kEquals:
      if (_items == &_entry->right) return status.set(kStatusSyntax);
      _items = &_entry->right;
      return _appendEmptyItem(status);
   }
}

/// After a comma or an equals sign, whose item stays empty unless a string follows.
void tDevInfParser::tBuilder::_stateAddEntry(tToken token, std::string_view text, tStatus& status)
{
   if (token != tToken::kString) return _stateNewEntry(token, text, status);

   if (char const* const item = _document.arena().copy(text, status)) _items->back() = item;
   _state = &tBuilder::_stateNewEntry;
}

void tDevInfParser::tBuilder::_beginSection(std::string_view header, tStatus& status)
{
   // Quoting can leave an opening bracket with nothing after it.
   if (header.size() < 2) return status.set(kStatusSyntax);

   header.remove_prefix(1);
   header.remove_suffix(1);
   _section = _document.openSection(header, status);
}

void tDevInfParser::tBuilder::_beginEntry(std::string_view firstItem, tStatus& status)
{
   if (!_section) return status.set(kStatusSyntax);

   _entry = _document.addEntry(*_section, status);
   if (!_entry) return;

   _items = &_entry->left;
   _appendEmptyItem(status);
   addToken(tToken::kString, firstItem, status);
}

void tDevInfParser::tBuilder::_appendEmptyItem(tStatus& status)
{
   if (!_items->push_back("")) status.set(kStatusMemoryFull);
   _state = &tBuilder::_stateAddEntry;
}
