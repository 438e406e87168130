/*
 * Reads PVsyst module and inverter files into a FileReading: a status, an optional error and a
 * JSON record. The bytes are decoded and parsed, the object name is checked against the wanted
 * kind, then the values are copied into the record and the required keys are judged. A file that
 * cannot be read still gets a record with the full set of keys, filled with defaults, because the
 * value builders accept a null text.
 */
#include "cloud/hardware/file_readers.hpp"

#include <cctype>
#include <expected>
#include <vector>

#include "cloud/hardware/pvsyst_text.hpp"
#include "cloud/hardware/text_decoding.hpp"

namespace tessaray::cloud::hardware {
namespace {

using nlohmann::json;

// Texts such as manufacturer and model are cut at this many bytes.
constexpr std::size_t max_text = 200;

// These overloads turn an absent value into JSON null, so a record keeps its key whether or not
// the file had the value.
json or_null(const std::optional<double>& v) { return v ? json(*v) : json(nullptr); }
json or_null(const std::optional<int>& v) { return v ? json(*v) : json(nullptr); }
json or_null(const std::optional<std::string_view>& v) {
  return v ? json(std::string(v->substr(0, max_text))) : json(nullptr);
}

// The object names of the two kinds, for the refusal of a file of the other kind.
constexpr std::string_view module_object = "pvModule";
constexpr std::string_view inverter_object = "pvGInverter";

// Compares without regard to ASCII case. The casts to unsigned char are needed because tolower is
// undefined for negative char values, which bytes above 127 can be.
bool same_text(std::string_view a, std::string_view b) {
  if (a.size() != b.size()) return false;
  for (std::size_t i = 0; i < a.size(); ++i)
    if (std::tolower(static_cast<unsigned char>(a[i])) != std::tolower(static_cast<unsigned char>(b[i])))
      return false;
  return true;
}

// Reads the text and checks that it holds the wanted object; the reason when it does not.
// `kind` names the wanted kind with its article ("a module file (.PAN)").
std::expected<PvsystText, std::string> read_object(std::string_view bytes, std::string_view wanted,
                                                   std::string_view kind) {
  auto text = read_pvsyst_text(decode_text(bytes));
  if (!text) return std::unexpected("Not " + std::string(kind) + ": " + text.error() + ".");
  if (!same_text(text->object, wanted)) {
    // The wanted kind has already been ruled out, so a match here means the file is of the other
    // kind and the message can say which.
    if (same_text(text->object, module_object))
      return std::unexpected("This is a module file (.PAN), not " + std::string(kind) + ".");
    if (same_text(text->object, inverter_object))
      return std::unexpected("This is an inverter file (.OND), not " + std::string(kind) + ".");
    return std::unexpected("Not " + std::string(kind) + ": the file describes \"" +
                           text->object.substr(0, max_text) + "\", not \"" + std::string(wanted) + "\".");
  }
  return text;
}

// "OK", or "PARTIAL" naming the keys that were not read.
void judge(FileReading& r, const std::vector<std::string_view>& missing) {
  // For missing keys PNom and Width the error reads "Missing or unreadable: PNom, Width", in the
  // order they were checked.
  if (missing.empty()) {
    r.status = "OK";
    return;
  }
  std::string names;
  for (const auto m : missing) names += (names.empty() ? "" : ", ") + std::string(m);
  r.status = "PARTIAL";
  r.error = "Missing or unreadable: " + names;
}

// A key counts as missing when its value is absent or unreadable.
template <typename T>
void need(std::vector<std::string_view>& missing, std::string_view key, const std::optional<T>& v) {
  if (!v) missing.push_back(key);
}

// Sizes and nominal powers count only above zero.
std::optional<double> positive(std::optional<double> v) { return v && *v > 0 ? v : std::nullopt; }

// An absent value counts as no transformer. Otherwise the lower-cased text is tested against the
// known negatives: "Without transfo" gives false through its prefix, while "no" or "0" must match
// in full. Other wording gives true, so a new way of saying no has to be added here.
bool transformer(std::optional<std::string_view> v) {
  if (!v) return false;
  std::string s(*v);
  for (auto& c : s) c = static_cast<char>(std::tolower(static_cast<unsigned char>(c)));
  return !(s.starts_with("without") || s == "no" || s == "none" || s == "false" || s == "0");
}

// A null t makes the three lookups answer nothing, which yields the default record: empty names,
// pnomWp 0, isBifacial false and null for the rest. Keys such as vocV, vmpV and muVocMvPerC are
// the ones module_electrical looks up, so they must be renamed together.
json module_values(const PvsystText* t) {
  auto text = [&](std::string_view k) { return t ? t->text(k) : std::nullopt; };
  auto number = [&](std::string_view k) { return t ? t->number(k) : std::nullopt; };
  auto integer = [&](std::string_view k) { return t ? t->integer(k) : std::nullopt; };
  const auto pnom = number("PNom");
  // A factor of 0 or below means not bifacial, and the factor is then stored as null: 0.7 gives
  // true and 0.7, while 0 gives false and null.
  const auto factor = number("BifacialityFactor");
  return {{"manufacturer", std::string(text("Manufacturer").value_or("").substr(0, max_text))},
          {"model", std::string(text("Model").value_or("").substr(0, max_text))},
          {"pnomWp", pnom.value_or(0.0)},
          {"widthM", or_null(positive(number("Width")))},
          {"heightM", or_null(positive(number("Height")))},
          {"weightKg", or_null(number("Weight"))},
          {"cellCount", or_null(integer("NCelS"))},
          {"technology", or_null(text("Technol"))},
          {"muPmppPctPerC", or_null(number("muPmpReq"))},
          {"iscA", or_null(number("Isc"))},
          {"vocV", or_null(number("Voc"))},
          {"muVocMvPerC", or_null(number("muVocSpec"))},
          {"impA", or_null(number("Imp"))},
          {"vmpV", or_null(number("Vmp"))},
          {"isBifacial", factor.value_or(0.0) > 0},
          {"bifacialityFactor", factor && *factor > 0 ? json(*factor) : json(nullptr)},
          {"vMaxIecV", or_null(integer("VMaxIEC"))},
          {"yearBegin", or_null(integer("YearBeg"))}};
}

// Works as module_values does, including the default record for a null t. The nominal power is
// used twice, as pnomConvKw and to choose the topology, so a file without it gets 0 and "STRING".
// inverter_electrical looks up vmppMinV, vmppMaxV and vAbsMaxV by these names.
json inverter_values(const PvsystText* t) {
  auto text = [&](std::string_view k) { return t ? t->text(k) : std::nullopt; };
  auto number = [&](std::string_view k) { return t ? t->number(k) : std::nullopt; };
  auto integer = [&](std::string_view k) { return t ? t->integer(k) : std::nullopt; };
  const auto pnom = number("PNomConv");
  return {{"manufacturer", std::string(text("Manufacturer").value_or("").substr(0, max_text))},
          {"model", std::string(text("Model").value_or("").substr(0, max_text))},
          {"pnomConvKw", pnom.value_or(0.0)},
          {"pmaxOutKw", or_null(number("PMaxOUT"))},
          {"efficiencyEuroPct", or_null(number("EfficEuro"))},
          {"efficiencyMaxPct", or_null(number("EfficMax"))},
          {"vNomAcV", or_null(number("VOutConv"))},
          {"vmppMinV", or_null(number("VMppMin"))},
          {"vmppMaxV", or_null(number("VMPPMax"))},
          {"vAbsMaxV", or_null(number("VAbsMax"))},
          {"inomAcA", or_null(number("INomAC"))},
          {"imaxAcA", or_null(number("IMaxAC"))},
          {"phases", or_null(text("MonoTri"))},
          {"hasIsolationTransformer", transformer(text("Transfo"))},
          {"topology", topology_for(pnom)},
          {"yearBegin", or_null(integer("YearBeg"))}};
}

}  // namespace

// Both limits are inclusive, and the micro limit is tested first. An absent, zero or negative
// power matches neither test and falls through to "STRING".
std::string topology_for(std::optional<double> kw) {
  if (kw && *kw > 0 && *kw <= micro_max_kw) return "MICRO";
  if (kw && *kw >= central_min_kw) return "CENTRAL";
  return "STRING";
}

// Only the keys checked below decide between "OK" and "PARTIAL". A file without Voc can therefore
// be "OK" with a null vocV, in which case module_electrical returns null for it.
FileReading read_module_file(std::string_view bytes) {
  const auto text = read_object(bytes, module_object, "a module file (.PAN)");
  if (!text) return {"FAILED", text.error(), module_values(nullptr)};
  // The status is left blank here and set by judge() once the missing keys are known; the error
  // stays unset for a complete file.
  FileReading r{"", std::nullopt, module_values(&*text)};
  std::vector<std::string_view> missing;
  need(missing, "Manufacturer", text->text("Manufacturer"));
  need(missing, "Model", text->text("Model"));
  // Uses the same positive() rule as the record for Width and Height, so a width of 0 is both
  // stored as null and reported as missing.
  need(missing, "PNom", positive(text->number("PNom")));
  need(missing, "Width", positive(text->number("Width")));
  need(missing, "Height", positive(text->number("Height")));
  need(missing, "muPmpReq", text->number("muPmpReq"));
  judge(r, missing);
  return r;
}

// Follows the same steps as read_module_file with a shorter list of required keys. The voltage
// limits are not among them, so their absence leaves the status unchanged and shows only as nulls
// in the record.
FileReading read_inverter_file(std::string_view bytes) {
  const auto text = read_object(bytes, inverter_object, "an inverter file (.OND)");
  if (!text) return {"FAILED", text.error(), inverter_values(nullptr)};
  FileReading r{"", std::nullopt, inverter_values(&*text)};
  std::vector<std::string_view> missing;
  need(missing, "Manufacturer", text->text("Manufacturer"));
  need(missing, "Model", text->text("Model"));
  // A nominal power of 0 is reported as missing, although the record still holds the number 0 for
  // it.
  need(missing, "PNomConv", positive(text->number("PNomConv")));
  need(missing, "EfficEuro", text->number("EfficEuro"));
  judge(r, missing);
  return r;
}

}  // namespace tessaray::cloud::hardware
