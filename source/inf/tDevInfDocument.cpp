#include "inf/tDevInfDocument.h"

#include <qvzor/status.h>

namespace {

constexpr char kStringsSection[] = "Strings";
constexpr char kReferenceMark = '%';

using tStringIndex = tDevInfIndex<tDevInfEntry>;

char const* findValue(tStringIndex const& strings, std::string_view name)
{
   tDevInfEntry const* entry = name.empty() ? nullptr : strings.find(name);
   if (!entry) entry = strings.findByPrefix(name);
   return entry && !entry->right.empty() ? entry->right.front() : nullptr;
}

/// Hands `take` the pieces of the item's substituted text, in order. False, with no piece, if nothing is replaced.
template <typename tTake>
bool expand(std::string_view item, tStringIndex const& strings, tTake take)
{
   char const* const end = item.data() + item.size();
   char const* untaken = item.data();

   for (char const* open = std::find(untaken, end, kReferenceMark); open != end;) {
      char const* const close = std::find(open + 1, end, kReferenceMark);
      char const* const value = close != end ? findValue(strings, {open + 1, close}) : nullptr;
      if (!value) {
         open = close; // It may open the next reference.
         continue;
      }

      take({untaken, open});
      take(value);
      untaken = close + 1;
      open = std::find(untaken, end, kReferenceMark);
   }

   if (untaken == item.data()) return false;
   take({untaken, end});
   return true;
}

void substitute(char const*& item, tStringIndex const& strings, tDevInfArena& arena, tStatus& status)
{
   std::size_t length = 0;
   if (!expand(item, strings, [&](std::string_view piece) { length += piece.size(); })) return;

   auto* const text = static_cast<char*>(arena.allocate(length + 1, status));
   if (!text) return;

   char* next = text;
   expand(item, strings, [&](std::string_view piece) { next = std::ranges::copy(piece, next).out; });
   *next = '\0';
   item = text;
}

} // namespace

tDevInfDocument::tDevInfDocument(i32* status)
{
   if (_sections.failed()) tStatus{status}.set(kStatusMemoryFull);
}

tDevInfDocument::~tDevInfDocument()
{
   for (tDevInfSection* section : _sections) {
      for (tDevInfEntry* entry : section->entries) std::destroy_at(entry);
      std::destroy_at(section);
   }
}

tDevInfSection* tDevInfDocument::openSection(std::string_view name, i32* callerStatus)
{
   tStatus status{callerStatus};
   if (tDevInfSection* const known = findSection(name)) return known;

   auto* const section = _arena.create<tDevInfSection>(status, _arena.copy(name, status));
   if (!section) return nullptr;

   if (section->entries.failed() || !_sections.push_back(section)) {
      std::destroy_at(section);
      return status.set(kStatusMemoryFull, nullptr);
   }
   _sectionsByName.add(section->name, section, status);
   return section;
}

tDevInfEntry* tDevInfDocument::addEntry(tDevInfSection& section, i32* callerStatus)
{
   tStatus status{callerStatus};
   auto* const entry = _arena.create<tDevInfEntry>(status);
   if (!entry) return nullptr;

   if (entry->left.failed() || entry->right.failed() || !section.entries.push_back(entry)) {
      std::destroy_at(entry);
      return status.set(kStatusMemoryFull, nullptr);
   }
   return entry;
}

void _substituteStrings(tDevInfDocument& document, i32* callerStatus)
{
   tStatus status{callerStatus};
   tDevInfSection const* const stringsSection = document.findSection(kStringsSection);
   if (status.failed() || !stringsSection) return;

   tStringIndex strings{document.arena()};
   for (tDevInfEntry* entry : stringsSection->entries) strings.add(entry->left.front(), entry, status);

   for (tDevInfSection const* section : document.sections()) {
      if (section == stringsSection) continue;

      for (tDevInfEntry* entry : section->entries) {
         for (char const*& item : entry->left) substitute(item, strings, document.arena(), status);
         for (char const*& item : entry->right) substitute(item, strings, document.arena(), status);
      }
   }
}
