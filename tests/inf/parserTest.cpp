#include "inf/tDevInfParser.h"
#include "support/tModuleTest.h"

#include <random>

using namespace std::string_literals;

namespace {

using InfParser = tModuleTest;

/// The document on one line, with a bar after each item and a slash after each entry; or the status.
std::string parse(std::string_view text, std::size_t pieceSize = SIZE_MAX)
{
   i32 status = 0;
   tDevInfParser* const parser = _createDevInfParser("test.inf", &status);
   for (std::size_t done = 0; done < text.size();) {
      std::string_view const piece = text.substr(done, pieceSize);
      parser->parse(piece.data(), u32(piece.size()), nullptr);
      done += piece.size();
   }

   std::string result;
   for (auto const* section : parser->finish(&status).sections()) {
      result += "<"s + section->name + ">";
      for (auto const* entry : section->entries) {
         for (auto item : entry->left) result += item + "|"s;
         if (!entry->right.empty()) result += "=";
         for (auto item : entry->right) result += item + "|"s;
         result += "/";
      }
   }
   _destroyDevInfParser(parser);
   return status == 0 ? result : std::to_string(status);
}

TEST_F(InfParser, FormsSectionsAndEntriesFromPiecesOfAnySize)
{
   std::pair<char const*, char const*> const cases[] = {
      {"", ""},
      {"; only a comment\r\n\r\n", ""},
      {"[s]\r\na = b c\t ; comment\r\nd", "<s>a|=b c|/d|/"},
      {"[s]\na,b=1,,3\nc=\nd,", "<s>a|b|=1||3|/c|=|/d||/"},
      {"[One]\na\n[two]\nb\n[ONE]\nc", "<One>a|/c|/<two>b|/"},
      {"[s]\na=\"x, y; z=\\\"", "<s>a|=x, y; z=\\|/"},
      {"[s]\na=\" x  \",\"\",\"  \"", "<s>a|= x|||/"},
      {"[s]\na=%x,y%,$x;y$,[x=y]", "<s>a|=%x,y%|$x;y$|[x=y]|/"},
      {"[s]\na=\"open\r\nb", "<s>a|=open\n|/b|/"},
      {"[s]\na=x\\ \r\n   y,\\\nz", "<s>a|=x    y|z|/"},
      {"[s]\n\\a=PCI\\  VEN", "<s>\\a|=PCI\\VEN|/"},
      {"[\xE9]\n\xFF=\x80", "<\xE9>\xFF|=\x80|/"},
   };
   for (auto [text, expected] : cases) {
      EXPECT_EQ(parse(text), expected);
      EXPECT_EQ(parse(text, 1), expected);
   }
}

TEST_F(InfParser, RefusesMistakes)
{
   for (auto text : {"a=b", "[s]\n,a", "[s]\n=a", "[s]\na=b=c", "[s]\na==", "[s]\na\rb", "[s]\na=b\\", "[s]\na,\\",
                     "\"[\"", "\xEF\xBB\xBF[s]"})
      EXPECT_EQ(parse(text), std::to_string(kStatusSyntax)) << text;

   std::string const longest(1022, 'x');
   EXPECT_EQ(parse("[s]\n" + longest + " "), "<s>" + longest + "|/");
   EXPECT_EQ(parse("[s]\n" + longest + "x"), std::to_string(kStatusSyntax));
}

TEST_F(InfParser, SubstitutesStrings)
{
   std::string const strings = "\n[strings]\nFirst=f\nD10=ten\nD1=one\nd1=again\nLonger=l\nNested=%D1%\nBare";
   std::pair<char const*, char const*> const cases[] = {{"%D1%=a%d10%b%D1%", "one|=atenbone|"},
                                                        {"%D%,%Long%,%%", "ten|l|f|"},
                                                        {"%Nested%", "%D1%|"},
                                                        {"%none%,%Bare%,%D100%", "%none%|%Bare%|%D100%|"},
                                                        {"\"5% of %D1% is 1%\"", "5% of one is 1%|"}};
   for (auto [line, expected] : cases) {
      std::string const document = parse("[%D1%]\n"s + line + strings);
      EXPECT_EQ(document.substr(0, document.find('/')), "<%D1%>"s + expected);
      EXPECT_NE(document.find("/Nested|=%D1%|/"), document.npos);
   }
   EXPECT_EQ(parse("[s]\n%a%"), "<s>%a%|/");
}

TEST_F(InfParser, RefusesASubstitutionThatOutgrowsABlock)
{
   std::string const strings = "\n[Strings]\nv=" + std::string(1000, 'x');
   EXPECT_TRUE(parse("[s]\n%v%%v%%v%%v%%v%%v%%v%%v%" + strings).starts_with("<s>" + std::string(8000, 'x') + "|/"));
   EXPECT_EQ(parse("[s]\n%v%%v%%v%%v%%v%%v%%v%%v%%v%" + strings), std::to_string(kStatusMemoryFull));
}

TEST_F(InfParser, ItsIndexAnswersAsASearchInOrderWould)
{
   std::minstd_rand random{1};
   auto const randomName = [&] {
      std::string name(random() % 6, ' ');
      for (char& letter : name) letter = "aAbB[{\xE1"[random() % 7];
      return name;
   };

   tDevInfArena arena;
   tDevInfIndex<std::string> index{arena};
   std::vector<std::string> names(300);
   for (std::string& name : names) index.add((name = randomName()).c_str(), &name, nullptr);

   for (int i = 0; i < 1000; ++i) {
      std::string const wanted = randomName();
      auto const search = [&](std::size_t length) {
         auto const found = std::ranges::find_if(
            names, [&](std::string const& name) { return strncasecmp(name.c_str(), wanted.c_str(), length) == 0; });
         return found == names.end() ? nullptr : &*found;
      };
      ASSERT_EQ(index.find(wanted), search(wanted.size() + 1)) << wanted;
      ASSERT_EQ(index.findByPrefix(wanted), search(wanted.size())) << wanted;
   }
}

} // namespace
