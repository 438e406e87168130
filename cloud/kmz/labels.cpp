/*
 * Decides from a name alone what a shape stands for. A name is first reduced to lower-case words
 * with a space on both sides, then searched for whole keywords, one list after another, and the
 * first list that hits gives the label. A placemark falls back on its folders when its own name
 * gives none, and a separate list tells names that mean a line.
 */
#include "cloud/kmz/labels.hpp"

#include <array>
#include <cctype>
#include <string>

namespace tessaray::cloud::kmz {
namespace {

// Entries must be lower case with single spaces, the form names are reduced to: "Keep-out zone"
// becomes " keep out zone " and so meets "keep out".
constexpr std::array kWater = {"water", "pond",  "lake",  "river",  "stream", "canal", "reservoir", "wetland",
                               "marsh", "swamp", "creek", "lagoon", "dam",    "nala",  "nallah",    "nullah"};
constexpr std::array kObstacle = {"obstacle", "obstruction",  "exclusion",  "exclude",   "excluded",
                                  "keep out", "keepout",      "no go",      "building",  "house",
                                  "shed",     "structure",    "tree",       "rock",      "boulder",
                                  "road",     "transmission", "power line", "powerline", "pylon",
                                  "tower",    "substation",   "pipeline",   "corridor",  "setback"};
// "boundaries" is listed because the search adds only "s" and "es".
constexpr std::array kBoundary = {"boundary", "boundaries", "plot", "parcel", "field", "block", "khasra"};
constexpr std::array kLine = {"line", "transmission", "power", "cable", "fence", "pipeline", "wire"};

// " word word word " in lower case, every run of other characters turned into one space.
std::string words(std::string_view name) {
  std::string out = " ";
  // Read as unsigned, since std::isalnum is undefined for negative char values.
  for (unsigned char c : name) {
    if (std::isalnum(c)) {
      out += static_cast<char>(std::tolower(c));
    } else if (out.back() != ' ') {
      out += ' ';
    }
  }
  if (out.back() != ' ') out += ' ';
  return out;
}

template <std::size_t N>
bool mentions(const std::string& text, const std::array<const char*, N>& list) {
  for (const char* kw : list) {
    const std::string w = kw;
    for (const std::string& form : {w, w + "s", w + "es"})
      if (text.find(" " + form + " ") != std::string::npos) return true;
  }
  return false;
}

}  // namespace

Label label_of_name(std::string_view name) {
  const std::string text = words(name);
  if (mentions(text, kWater)) return Label::Water;
  if (mentions(text, kObstacle)) return Label::Obstacle;
  if (mentions(text, kBoundary)) return Label::Boundary;
  return Label::None;
}

Label label_of(const KmlPlacemark& placemark) {
  if (Label own = label_of_name(placemark.name); own != Label::None) return own;
  for (const std::string& folder : placemark.folders)
    if (Label l = label_of_name(folder); l != Label::None) return l;
  return Label::None;
}

bool names_a_line(std::string_view name) { return mentions(words(name), kLine); }

}  // namespace tessaray::cloud::kmz
