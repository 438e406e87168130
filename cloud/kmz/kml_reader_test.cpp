// Reading placemarks out of KML as the tools in the field write it.
#include "cloud/kmz/kml_reader.hpp"

#include <gtest/gtest.h>

#include "cloud/kmz/test_support.hpp"

namespace tessaray::cloud::kmz {
namespace {

std::expected<std::vector<KmlPlacemark>, Failure> read(std::string text, const KmlLimits& limits = {}) {
  return read_placemarks(text, limits);
}

TEST(Coordinates, TuplesAsToolsWriteThem) {
  struct Case {
    const char* text;
    geo::Ring expected;
  } good[] = {
      {"73.1,26.2,0 73.2,26.3,0", {{73.1, 26.2}, {73.2, 26.3}}},
      {"\n   73.1,26.2\n\t73.2,26.3\n", {{73.1, 26.2}, {73.2, 26.3}}},  // no altitude, any white space
      {"73.1, 26.2, 10 73.2, 26.3, 10", {{73.1, 26.2}, {73.2, 26.3}}},  // a space after each comma
      {"-70.5,-27.25,1e2 +24.01,-30.66", {{-70.5, -27.25}, {24.01, -30.66}}},
      {"   ", {}},
  };
  for (const Case& c : good) {
    auto r = parse_coordinates(c.text);
    ASSERT_TRUE(r) << c.text;
    EXPECT_EQ(*r, c.expected) << c.text;
  }
  for (const char* bad : {"73.1", "73.1;26.2", "73.1,abc", "73.1,26.2,0,73.2,26.3,0", "73.1,26.2x"})
    EXPECT_FALSE(parse_coordinates(bad)) << bad;
}

TEST(KmlReader, FoldersAtAnyDepthNamespacesAndMultiGeometry) {
  const std::string text = R"(<?xml version="1.0"?>
<k:kml xmlns:k="http://www.opengis.net/kml/2.2" xmlns:atom="http://www.w3.org/2005/Atom">
 <k:Document><k:name>Doc</k:name>
  <k:Placemark><k:name> Top </k:name><atom:name>not this</atom:name>
   <k:Point><k:coordinates>1,1</k:coordinates></k:Point></k:Placemark>
  <k:Folder><k:name>Outer</k:name>
   <k:Folder><k:name>Inner</k:name>
    <k:Placemark><atom:name>Ignored</atom:name><k:name><![CDATA[Deep & nested]]></k:name>
     <k:MultiGeometry>
      <k:Polygon><k:outerBoundaryIs><k:LinearRing><k:coordinates>0,0 1,0 1,1 0,0</k:coordinates></k:LinearRing></k:outerBoundaryIs>
       <k:innerBoundaryIs><k:LinearRing><k:coordinates>0.1,0.1 0.2,0.1 0.2,0.2 0.1,0.1</k:coordinates></k:LinearRing>
                          <k:LinearRing><k:coordinates>0.3,0.3 0.4,0.3 0.4,0.4 0.3,0.3</k:coordinates></k:LinearRing></k:innerBoundaryIs>
      </k:Polygon>
      <k:MultiGeometry><k:LineString><k:coordinates>5,5 6,6</k:coordinates></k:LineString>
       <k:Polygon><k:outerBoundaryIs><k:LinearRing><k:coordinates>2,2 3,2 3,3 2,2</k:coordinates></k:LinearRing></k:outerBoundaryIs></k:Polygon>
      </k:MultiGeometry>
      <k:LinearRing><k:coordinates>7,7 8,7 8,8 7,7</k:coordinates></k:LinearRing>
     </k:MultiGeometry>
    </k:Placemark>
   </k:Folder>
   <k:Placemark><k:name>After inner</k:name></k:Placemark>
  </k:Folder>
  <k:Placemark><k:name>Last</k:name></k:Placemark>
 </k:Document>
</k:kml>)";
  auto r = read(text);
  ASSERT_TRUE(r) << r.error().message;
  ASSERT_EQ(r->size(), 4u);
  const auto& deep = (*r)[1];
  EXPECT_EQ((*r)[0].name, "Top");
  EXPECT_EQ(deep.name, "Deep & nested");
  EXPECT_EQ(deep.folders, (std::vector<std::string>{"Inner", "Outer"}));
  ASSERT_EQ(deep.polygons.size(), 2u);
  EXPECT_EQ(deep.polygons[0].holes.size(), 2u);
  EXPECT_EQ(deep.polygons[1].outer.front(), (geo::XY{2, 2}));
  ASSERT_EQ(deep.lines.size(), 2u);  // the LineString, then the LinearRing, in document order
  EXPECT_EQ(deep.lines[0].front(), (geo::XY{5, 5}));
  EXPECT_EQ(deep.lines[1].front(), (geo::XY{7, 7}));
  EXPECT_EQ((*r)[2].folders, (std::vector<std::string>{"Outer"}));  // the inner folder was left
  EXPECT_TRUE((*r)[3].folders.empty());
}

TEST(KmlReader, AForeignNamespaceIsNotKml) {
  const std::string text = R"(<kml xmlns="http://www.opengis.net/kml/2.2" xmlns:x="urn:other">
    <Document><x:Placemark><name>Foreign</name></x:Placemark><Placemark><name>Ours</name></Placemark></Document></kml>)";
  auto r = read(text);
  ASSERT_TRUE(r);
  ASSERT_EQ(r->size(), 1u);
  EXPECT_EQ((*r)[0].name, "Ours");
}

TEST(KmlReader, NamesAreValidUtf8WhateverTheFileSays) {
  // Latin-1 declared: decoded. Latin-1 undeclared: each stray byte becomes U+FFFD, so that the
  // name can always be sent as JSON.
  auto declared = read(
      "<?xml version=\"1.0\" "
      "encoding=\"ISO-8859-1\"?><kml><Placemark><name>Parc\xE9lle</name></Placemark></kml>");
  ASSERT_TRUE(declared);
  EXPECT_EQ((*declared)[0].name, "Parc\u00e9lle");
  auto undeclared = read(
      "<kml><Folder><name>Z\xF6ne \xE2\x82</name><Placemark><name>Caf\xC3\xA9 "
      "\xE9t\xE9</name></Placemark></Folder></kml>");
  ASSERT_TRUE(undeclared);
  EXPECT_EQ((*undeclared)[0].name, "Caf\u00e9 \ufffdt\ufffd");
  EXPECT_EQ((*undeclared)[0].folders[0], "Z\ufffdne \ufffd\ufffd");
  EXPECT_NO_THROW(nlohmann::json((*undeclared)[0].name).dump());
}

TEST(KmlReader, DeepNestingIsWalkedWithoutRecursion) {
  constexpr int kDepth = 100'000;
  std::string text = "<kml><Document>";
  for (int i = 0; i < kDepth; ++i) text += "<Folder><name>f</name>";
  text += "<Placemark><name>bottom</name></Placemark>";
  for (int i = 0; i < kDepth; ++i) text += "</Folder>";
  text += "</Document></kml>";
  auto r = read(text);
  ASSERT_TRUE(r);
  ASSERT_EQ(r->size(), 1u);
  EXPECT_EQ((*r)[0].folders.size(), 64u);  // only the nearest folders are kept
}

TEST(KmlReader, Refusals) {
  const std::string entity =
      R"(<?xml version="1.0"?><!DOCTYPE kml [<!ENTITY a "aaaaaaaaaa"><!ENTITY b "&a;&a;&a;">]>
      <kml><Document><Placemark><name>&b;</name></Placemark></Document></kml>)";
  const std::string external =
      R"(<?xml version="1.0"?><!DOCTYPE kml [<!ENTITY x SYSTEM "file:///etc/passwd">]>
      <kml><Document><Placemark><name>&x;</name></Placemark></Document></kml>)";
  struct Case {
    std::string text;
    const char* reason;
  } cases[] = {
      {"<kml><Document><Placemark>", "malformed_xml"},
      {"<kml></Document></kml>", "malformed_xml"},
      {entity, "entity_declarations"},
      {external, "entity_declarations"},
      {"<svg xmlns=\"http://www.w3.org/2000/svg\"/>", "not_kml"},
      {"<kml><Placemark><name>P</name><LineString><coordinates>73.1;26.2</coordinates></LineString></"
       "Placemark></kml>",
       "bad_coordinates"},
      {"<kml><Placemark><name>P</name><LineString><coordinates>26.2,173.1 "
       "26.3,173.1</coordinates></LineString></Placemark></kml>",
       "bad_coordinates"},
  };
  for (const Case& c : cases) {
    auto r = read(c.text);
    ASSERT_FALSE(r) << c.text;
    EXPECT_EQ(r.error().code, "INVALID_KMZ");
    EXPECT_EQ(r.error().details["reason"], c.reason) << c.text;
  }
  // A DOCTYPE without entity declarations is harmless.
  EXPECT_TRUE(read("<!DOCTYPE kml><kml><Document/></kml>"));

  KmlLimits few;
  few.max_elements = 5;
  auto r = read(
      "<kml><Document><Folder><Folder><Folder><Folder/></Folder></Folder></Folder></Document></kml>", few);
  ASSERT_FALSE(r);
  EXPECT_EQ(r.error().details["reason"], "too_many_elements");
}

}  // namespace
}  // namespace tessaray::cloud::kmz
