#include "inf/tDevInfParser.h"

tDevInfParser::tDevInfParser(char const* fileName, i32* status) : _fileName{fileName}, _document{status}
{
   if (_fileName.failed()) tStatus{status}.set(kStatusMemoryFull);
}

void tDevInfParser::parse(char const* bytes, u32 count, i32* callerStatus)
{
   tStatus status{callerStatus};
   _status.set(status.code());
   _tokenizer.process(bytes, count, _status);
   status.set(_status.code());
}

tDevInfDocument& tDevInfParser::finish(i32* callerStatus)
{
   tStatus status{callerStatus};
   status.set(_status.code());
   tDevInfDocument& document = _tokenizer.finish(status);
   _substituteStrings(document, status);
   return document;
}

tDevInfParser* _createDevInfParser(char const* fileName, i32* callerStatus)
{
   tStatus status{callerStatus};
   if (status.failed()) return nullptr;

   tOwned<tDevInfParser> parser{new tDevInfParser{fileName, status}};
   return parser && status.succeeded() ? parser.release() : status.set(kStatusMemoryFull, nullptr);
}

void _destroyDevInfParser(tDevInfParser* parser) { delete parser; }
