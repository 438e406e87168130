// The PAN and OND readers over the fixture files of testdata/hardware/ (every encoding and line
// ending, both module kinds, the three inverter topologies, a file lacking its size, a broken
// file) and over small texts for the rules of the format.
#include "cloud/hardware/file_readers.hpp"

#include <gtest/gtest.h>

#include <fstream>
#include <iterator>

#include "cloud/hardware/pvsyst_text.hpp"
#include "cloud/hardware/text_decoding.hpp"

using namespace tessaray::cloud::hardware;
using nlohmann::json;

namespace {

// Binary mode keeps line endings and byte order marks as stored, which the encoding cases depend
// on. A missing file is reported through EXPECT, since ASSERT cannot be used in a function that
// returns a value, and the test then goes on with an empty string.
std::string fixture(const std::string& name) {
  std::ifstream in(std::string(TESSARAY_TESTDATA) + "/hardware/" + name, std::ios::binary);
  EXPECT_TRUE(in) << name;
  return {std::istreambuf_iterator<char>(in), {}};
}

// One row of a reader's table. The same fixture may stand in both tables, because each reader must
// also refuse the other's kind of file.
struct FileCase {
  const char* file;
  const char* status;
  json expected;  // members of `values` that must hold exactly these values
};

// A FAILED reading still has to give usable members: empty strings for the names, 0.0 for the
// power and false for isBifacial, while an unknown size stays null. The last row hands an inverter
// file to the module reader to show this for a well-formed file of the wrong kind.
TEST(ModuleFileReader, ReadsEveryFixture) {
  const FileCase cases[] = {
      {"bifacial-bom.PAN",
       "OK",
       {{"manufacturer", "Sunward Test"},
        {"model", "SW-580-BG"},
        {"pnomWp", 580.0},
        {"widthM", 1.134},
        {"heightM", 2.382},
        {"weightKg", 32.5},
        {"cellCount", 72},
        {"technology", "mtSiMono"},
        {"muPmppPctPerC", -0.29},
        {"iscA", 14.02},
        {"vocV", 52.1},
        {"muVocMvPerC", -150.0},
        {"impA", 13.27},
        {"vmpV", 43.71},
        {"isBifacial", true},
        {"bifacialityFactor", 0.8},
        {"vMaxIecV", 1500},
        {"yearBegin", 2024}}},
      {"monofacial-cp1252.PAN",
       "OK",
       {{"manufacturer",
         "Nordlicht Pr\xC3\xBC"
         "fwerk"},
        {"model", "NL-450-M"},
        {"pnomWp", 450.0},
        {"isBifacial", false},
        {"bifacialityFactor", nullptr},
        {"muPmppPctPerC", -0.35}}},
      {"monofacial-crlf.PAN",
       "OK",
       {{"model", "SW-405-M"},
        {"pnomWp", 405.0},
        {"cellCount", 66},
        {"technology", "mtSiPoly"},
        {"widthM", 1.04},
        {"heightM", 1.99},
        {"vMaxIecV", 1000}}},
      {"no-dimensions.PAN",
       "PARTIAL",
       {{"model", "SW-300-X"},
        {"pnomWp", 300.0},
        {"widthM", nullptr},
        {"heightM", nullptr},
        {"weightKg", nullptr}}},
      {"broken.PAN",
       "FAILED",
       {{"manufacturer", ""}, {"model", ""}, {"pnomWp", 0.0}, {"isBifacial", false}, {"widthM", nullptr}}},
      {"string-crlf.OND", "FAILED", {{"manufacturer", ""}}},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.file);
    const auto r = read_module_file(fixture(c.file));
    EXPECT_EQ(r.status, c.status) << r.error.value_or("");
    // PARTIAL has to carry an error as well, so only OK may come without one.
    EXPECT_EQ(r.error.has_value(), std::string(c.status) != "OK");
    // Only the listed members are compared. JSON numbers compare by value, so 1500 would also
    // equal 1500.0 and this loop does not pin down the number type.
    for (const auto& [key, value] : c.expected.items()) EXPECT_EQ(r.values[key], value) << key;
    // The count catches a member that is dropped or added without this table knowing; a new module
    // member means raising 18 here.
    EXPECT_EQ(r.values.size(), 18u) << "every record member, whatever the status";
  }
}

// The three good files fall on different sides of the topology limits: 0.8 kW is at most 1.5 and
// gives MICRO, 320 kW lies between and gives STRING, 2500 kW is at least 500 and gives CENTRAL. A
// refused file has a power of 0.0 and still gets STRING, so topology is never null here.
TEST(InverterFileReader, ReadsEveryFixture) {
  const FileCase cases[] = {
      {"string-crlf.OND",
       "OK",
       {{"manufacturer", "Inverta Test"},
        {"model", "IT-320K-HV"},
        {"pnomConvKw", 320.0},
        {"pmaxOutKw", 352.0},
        {"efficiencyEuroPct", 98.8},
        {"efficiencyMaxPct", 99.01},
        {"vNomAcV", 800.0},
        {"vmppMinV", 500.0},
        {"vmppMaxV", 1500.0},
        {"vAbsMaxV", 1650.0},
        {"inomAcA", 230.9},
        {"imaxAcA", 254.0},
        {"phases", "Tri"},
        {"hasIsolationTransformer", false},
        {"topology", "STRING"},
        {"yearBegin", 2023}}},
      {"central.OND",
       "OK",
       {{"model", "IT-2500C"},
        {"pnomConvKw", 2500.0},
        {"topology", "CENTRAL"},
        {"vAbsMaxV", 1430.0},
        {"hasIsolationTransformer", true}}},
      {"micro.OND",
       "OK",
       {{"model", "IT-M800"}, {"pnomConvKw", 0.8}, {"topology", "MICRO"}, {"phases", "Mono"}}},
      {"bifacial-bom.PAN", "FAILED", {{"pnomConvKw", 0.0}, {"topology", "STRING"}, {"phases", nullptr}}},
      {"broken.PAN", "FAILED", {{"model", ""}}},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.file);
    const auto r = read_inverter_file(fixture(c.file));
    EXPECT_EQ(r.status, c.status) << r.error.value_or("");
    for (const auto& [key, value] : c.expected.items()) EXPECT_EQ(r.values[key], value) << key;
    // Same check as for modules, with the 16 members of an inverter record.
    EXPECT_EQ(r.values.size(), 16u);
  }
}

// Messages name the file's own keys, such as Width, and not the record members, such as widthM.
// The fixture without dimensions has no weight either, yet the message leaves it out, so a null
// weightKg is not counted as missing.
TEST(FileReaders, ExplainWhatIsMissingOrWrong) {
  EXPECT_EQ(read_module_file(fixture("no-dimensions.PAN")).error, "Missing or unreadable: Width, Height");
  EXPECT_EQ(read_module_file(fixture("string-crlf.OND")).error,
            "This is an inverter file (.OND), not a module file (.PAN).");
  EXPECT_EQ(read_inverter_file(fixture("bifacial-bom.PAN")).error,
            "This is a module file (.PAN), not an inverter file (.OND).");
  EXPECT_EQ(
      read_module_file(fixture("broken.PAN")).error,
      "Not a module file (.PAN): not a PVsyst parameter file: the first line is not \"PVObject_=...\".");
  EXPECT_EQ(read_module_file("").error, "Not a module file (.PAN): the file is empty.");
  // An object of neither kind is named as the file spells it, beside the one that was expected;
  // the module and inverter mix-ups above have their own wording.
  EXPECT_EQ(read_inverter_file("PVObject_=pvBattery\n").error,
            "Not an inverter file (.OND): the file describes \"pvBattery\", not \"pvGInverter\".");
}

// Both limits belong to the outer classes: 1.5 is still MICRO and 500 is already CENTRAL. An
// unknown power and 0.0 both give STRING, so zero is not taken for a very small inverter.
TEST(FileReaders, TopologyFollowsTheNominalPower) {
  const std::pair<std::optional<double>, const char*> cases[] = {
      {0.3, "MICRO"},   {1.5, "MICRO"},    {1.6, "STRING"},          {499.9, "STRING"},
      {500, "CENTRAL"}, {4400, "CENTRAL"}, {std::nullopt, "STRING"}, {0.0, "STRING"},
  };
  for (const auto& [kw, topology] : cases) EXPECT_EQ(topology_for(kw), topology) << kw.value_or(-1);
}

TEST(PvsystText, ReadsTheFormsOfTheFormat) {
  const auto t = read_pvsyst_text(
      "PVObject_=pvModule\n"
      "  Flags =$00900243\n"       // a space before "="
      "  PNom= 450.5  \n"          // spaces around the value
      "  Point_1=60.0,0.96000,\n"  // a list with a trailing comma
      "  Exp=2.1E+02\n"
      "  Plus=+3\n"
      "  Words=12 W\n"
      "  Huge=1e999\n"
      "  NoSign\n"  // not a "Key=Value" line: ignored
      "  =orphan\n"
      "  PVObject_Commercial=pvCommercial\n"
      "    Model=First\n"
      "  End of PVObject pvCommercial\n"
      "  model=Second\n"  // keys are read once, in any case, first one wins
      "End of PVObject pvModule\n");
  // ASSERT stops the test here, because the lines below dereference the result.
  ASSERT_TRUE(t) << t.error();
  EXPECT_EQ(t->object, "pvModule");
  EXPECT_EQ(t->text("flags"), "$00900243");
  EXPECT_EQ(t->number("PNom"), 450.5);
  // For a list the number is its first element, 60.0 out of "60.0,0.96000,".
  EXPECT_EQ(t->number("Point_1"), 60.0);
  EXPECT_EQ(t->number("Exp"), 210.0);
  EXPECT_EQ(t->integer("Plus"), 3);
  // Text after a number that is not a list makes the value unreadable, so "12 W" does not become
  // 12.
  EXPECT_EQ(t->number("Words"), std::nullopt);
  // 1e999 is beyond the range of a double and gives no value instead of infinity.
  EXPECT_EQ(t->number("Huge"), std::nullopt);
  // A fraction is not rounded or cut to an integer: 450.5 gives none.
  EXPECT_EQ(t->integer("PNom"), std::nullopt);
  // Keys of nested objects share one set with the outer ones, so the Model inside pvCommercial
  // comes first and hides the later "model".
  EXPECT_EQ(t->text("Model"), "First");
  EXPECT_EQ(t->text("Absent"), std::nullopt);
}

TEST(PvsystText, RefusesDeepNesting) {
  std::string text = "PVObject_=pvModule\n";
  // Opens one object more than max_nesting inside the outer one and closes none.
  for (int i = 1; i <= max_nesting + 1; ++i) text += std::string(2 * i, ' ') + "PVObject_X=pvX\n";
  EXPECT_FALSE(read_pvsyst_text(text));
  // The same depth, closed level by level, stays within the limit when each level is a sibling.
  std::string flat = "PVObject_=pvModule\n";
  // Each object is closed before the next one opens, so a hundred of them never go deeper than one
  // level below pvModule.
  for (int i = 0; i < 100; ++i) flat += "  PVObject_X=pvX\n    A=1\n  End of PVObject pvX\n";
  EXPECT_TRUE(read_pvsyst_text(flat));
}

// Some literals are split in two because a hex escape takes in every hex digit after it: "\xB0C"
// would be read as one escape.
TEST(TextDecoding, KeepsUtf8AndConvertsWindows1252) {
  const std::pair<std::string, std::string> cases[] = {
      {"\xEF\xBB\xBF"
       "A=1",
       "A=1"},  // BOM dropped
      {"T=25 \xC2\xB0"
       "C",
       "T=25 \xC2\xB0"
       "C"},  // UTF-8 kept
      {"T=25 \xB0"
       "C \xB5m",
       "T=25 \xC2\xB0"
       "C \xC2\xB5m"},  // Windows-1252 degree and micro signs
      {"\x80 \x93q\x94 \x81",
       "\xE2\x82\xAC \xE2\x80\x9Cq\xE2\x80\x9D \xEF\xBF\xBD"},  // euro, quotes, unassigned
  };
  for (const auto& [in, out] : cases) EXPECT_EQ(decode_text(in), out);
}

}  // namespace
