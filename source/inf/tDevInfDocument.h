// The parsed form of one INF file. Its texts and records live in the document's arena and die with it.
#pragma once

#include <qvzor/vector.h>

#include "inf/tDevInfIndex.h"

/// One line: the items before an equals sign, of which there is at least one, and those after it.
struct tDevInfEntry {
   tSSVector<char const*> left{1};
   tSSVector<char const*> right{4};
};

struct tDevInfSection {
   char const* name;
   tSSVector<tDevInfEntry*> entries{8};
};

class tDevInfDocument {
public:
   explicit tDevInfDocument(i32* status);
   ~tDevInfDocument();

   tDevInfArena& arena() { return _arena; }

   /// In order of first appearance.
   tSSVector<tDevInfSection*> const& sections() const { return _sections; }

   /// Section names match without regard to case.
   tDevInfSection* findSection(std::string_view name) const { return _sectionsByName.find(name); }

   /// The section of that name, which is made if there is none yet.
   tDevInfSection* openSection(std::string_view name, i32* status);

   /// A new last entry, without items.
   tDevInfEntry* addEntry(tDevInfSection& section, i32* status);

private:
   tDevInfArena _arena;
   tSSVector<tDevInfSection*> _sections{32};
   tDevInfIndex<tDevInfSection> _sectionsByName{_arena};
};

/// Replaces each %name% in the items of the other sections by its value in the section "Strings". A key that equals
/// the name wins, else the first that begins with it; a reference without a value stays. Values are not scanned again.
void _substituteStrings(tDevInfDocument& document, i32* status);
