/*
 * Writes a finished drawing as DXF text through dxflib, collecting it in memory and saving it to
 * disk at the end. The sections follow a fixed order: header, tables, blocks, entities, objects,
 * end of file. Entities refer to layers and the text style by name, so write_tables() must declare
 * each name that the entities use. Coordinates are taken from the metres buffers, which
 * DrawingBuilder::finish() has to have filled.
 */
#include "cloud/exports/dxf_writer.hpp"

#include <dxflib/dl_dxf.h>
#include <fmt/format.h>

#include <fstream>
#include <iterator>
#include <memory>
#include <stdexcept>

namespace tessaray::cloud::exports {
namespace {

// Colour number 256 means "by layer" in DXF, so an entity follows the colour in the layer table.
constexpr int bylayer = 256;
// Used both in the style table and by each text entity; the two must name the same style.
constexpr const char* text_style = "Standard";

// Text heights (metres) that read well at the scale of the plot's equipment.
constexpr double plot_label_height_m = 8.0;
constexpr double equipment_label_height_m = 2.0;

// Texts of an R2000 drawing are in its code page; other characters go as \U+XXXX escapes, which
// CAD programs read back.
std::string dxf_text(std::string_view utf8) {
  std::string out;
  for (std::size_t i = 0; i < utf8.size();) {
    const auto c = static_cast<unsigned char>(utf8[i]);
    if (c < 0x80) {
      // Control characters become spaces, because a line break inside a value would upset the
      // alternation of code lines and value lines.
      out += (c < 0x20) ? ' ' : static_cast<char>(c);
      ++i;
      continue;
    }
    // The lead byte tells how many bytes follow. A stray continuation byte (0x80 to 0xBF) counts
    // as none and comes out as U+FFFD.
    const int extra = c >= 0xF0 ? 3 : c >= 0xE0 ? 2 : c >= 0xC0 ? 1 : 0;
    // Keeps the payload bits of the lead byte, then adds six bits per following byte. For C3 A9,
    // 0x03 shifted by six is 0xC0, and adding 0x29 gives 0xE9, written as \U+00E9. The bound on
    // `j` keeps a sequence cut off at the end of the text from reading past it.
    char32_t cp = extra == 3 ? c & 0x07 : extra == 2 ? c & 0x0F : c & 0x1F;
    std::size_t j = i + 1;
    for (int k = 0; k < extra && j < utf8.size(); ++k, ++j)
      cp = (cp << 6) | (static_cast<unsigned char>(utf8[j]) & 0x3F);
    i = extra == 0 ? i + 1 : j;
    // The escape holds four hex digits, so code points beyond U+FFFF are replaced by the
    // replacement character.
    if (extra == 0 || cp > 0xFFFF) cp = 0xFFFD;
    out += fmt::format("\\U+{:04X}", static_cast<unsigned>(cp));
  }
  return out;
}

// dxflib's own writer sends every line to the file at once (a system call each); this one keeps
// the same text in memory and writes the file in one go.
class BufferedWriter final : public DL_WriterA {
 public:
  // The base class insists on opening a file, so it is given /dev/null. Output reaches the buffer
  // only through the overrides below; a write method left to the base's own stream would vanish
  // from the result.
  explicit BufferedWriter(DL_Codes::version version) : DL_WriterA("/dev/null", version) {
    out_.reserve(1 << 20);
  }

  void dxfReal(int gc, double value) const override {
    code(gc);
    // As dxflib writes reals: fixed notation without trailing zeros.
    const auto start = out_.size();
    fmt::format_to(std::back_inserter(out_), "{:.10f}", value);
    while (out_.size() > start + 1 && out_.back() == '0') out_.pop_back();
    // A whole number has lost all its decimals by now: 3 went from "3.0000000000" to "3." and ends
    // as "3.0", while 2.5 is left as "2.5".
    if (out_.back() == '.') out_ += '0';
    out_ += '\n';
  }
  void dxfInt(int gc, int value) const override {
    code(gc);
    fmt::format_to(std::back_inserter(out_), "{}\n", value);
  }
  void dxfHex(int gc, int value) const override {
    code(gc);
    fmt::format_to(std::back_inserter(out_), "{:X}\n", value);
  }
  // Both string overloads are overridden, so text lands in the buffer in its right place whichever
  // one dxflib calls. `value` must not be null.
  void dxfString(int gc, const char* value) const override {
    code(gc);
    out_ += value;
    out_ += '\n';
  }
  void dxfString(int gc, const std::string& value) const override {
    code(gc);
    out_ += value;
    out_ += '\n';
  }

  // The stream is closed before it is tested, because buffered data may fail to reach the disk
  // only at that point. A file that could not be opened also ends in the exception.
  void save(const std::filesystem::path& file) const {
    std::ofstream f(file, std::ios::binary | std::ios::trunc);
    f.write(out_.data(), static_cast<std::streamsize>(out_.size()));
    f.close();
    if (!f) throw std::runtime_error("cannot write " + file.string());
  }

 private:
  // Each value is preceded by its group code on a line of its own, padded to three columns: 9
  // becomes two spaces and a 9.
  void code(int gc) const { fmt::format_to(std::back_inserter(out_), "{:>3}\n", gc); }
  // Mutable because the overridden write methods are const in dxflib.
  mutable std::string out_;
};

// Colour, line weight (-1) and line type all defer to the layer, so restyling a layer in CAD
// restyles its shapes.
DL_Attributes on(std::string_view layer) {
  return DL_Attributes(std::string(layer), bylayer, -1, "BYLAYER", 1.0);
}

void write_tables(DL_Dxf& dxf, DL_WriterA& dw) {
  dw.sectionTables();
  dxf.writeVPort(dw);

  // The count announced here must match the three line types written below; the same holds for the
  // other tables.
  dw.tableLinetypes(3);
  dxf.writeLinetype(dw, DL_LinetypeData("BYBLOCK", "", 0, 0, 0.0));
  dxf.writeLinetype(dw, DL_LinetypeData("BYLAYER", "", 0, 0, 0.0));
  dxf.writeLinetype(dw, DL_LinetypeData("CONTINUOUS", "Solid line", 0, 0, 0.0));
  dw.tableEnd();

  // The two extra entries are layer "0" and the labels layer, so the 12 drawing layers give 14.
  dw.tableLayers(static_cast<int>(layer_count) + 2);
  dxf.writeLayer(dw, DL_LayerData("0", 0), DL_Attributes("", 7, 100, "CONTINUOUS", 1.0));
  for (std::size_t l = 0; l < layer_count; ++l) {
    const LayerStyle& s = style_of(static_cast<Layer>(l));
    dxf.writeLayer(dw, DL_LayerData(std::string(s.dxf_name), 0),
                   DL_Attributes("", s.aci, 100, "CONTINUOUS", 1.0));
  }
  dxf.writeLayer(dw, DL_LayerData(std::string(labels_layer), 0),
                 DL_Attributes("", 7, 100, "CONTINUOUS", 1.0));
  dw.tableEnd();

  dw.tableStyle(1);
  dxf.writeStyle(dw, DL_StyleData(text_style, 0, 0.0, 1.0, 0.0, 0, 2.5, "txt", ""));
  dw.tableEnd();

  dxf.writeView(dw);
  dxf.writeUcs(dw);
  dw.tableAppid(1);
  dxf.writeAppid(dw, "ACAD");
  dw.tableEnd();
  dxf.writeDimStyle(dw, 1, 1, 1, 1, 1);
  dxf.writeBlockRecord(dw);
  dw.tableEnd();
  dw.sectionEnd();

  // The blocks are opened and ended empty; the shapes themselves go into the entities section.
  dw.sectionBlocks();
  dxf.writeBlock(dw, DL_BlockData("*Model_Space", 0, 0.0, 0.0, 0.0));
  dxf.writeEndBlock(dw, "*Model_Space");
  dxf.writeBlock(dw, DL_BlockData("*Paper_Space", 0, 0.0, 0.0, 0.0));
  dxf.writeEndBlock(dw, "*Paper_Space");
  dxf.writeBlock(dw, DL_BlockData("*Paper_Space0", 0, 0.0, 0.0, 0.0));
  dxf.writeEndBlock(dw, "*Paper_Space0");
  dw.sectionEnd();
}

void write_paths(DL_Dxf& dxf, DL_WriterA& dw, Layer layer, const Paths& paths) {
  const LayerStyle& s = style_of(layer);
  const DL_Attributes attributes = on(s.dxf_name);
  for (std::size_t i = 0; i < paths.size(); ++i) {
    const auto points = paths.in_metres(i);
    // The closed flag draws the last edge of a ring, whose repeated end point was dropped when the
    // drawing was built. The vertices must follow at once, in the number announced here, before
    // the polyline is ended.
    dxf.writePolyline(dw, DL_PolylineData(static_cast<int>(points.size()), 0, 0, s.closed ? 1 : 0),
                      attributes);
    for (XY p : points) dxf.writeVertex(dw, DL_VertexData(p.x, p.y, 0.0, 0.0));
    dxf.writePolylineEnd(dw);
  }
}

}  // namespace

void write_dxf(const Drawing& d, const RunInfo& run, const std::filesystem::path& file) {
  DL_Dxf dxf;
  auto dw = std::make_unique<BufferedWriter>(DL_Codes::AC1015);

  // The header section stays open after this call, so the comments and variables below still
  // belong to it until sectionEnd().
  dxf.writeHeader(*dw);
  dxf.writeComment(*dw,
                   dxf_text("Tessaray layout" + (run.project_name.empty() ? "" : ": " + run.project_name) +
                            (run.run_name.empty() ? "" : " / " + run.run_name)));
  dxf.writeComment(
      *dw, fmt::format("Coordinates: metres, {} (EPSG:{}); north is grid north", d.crs_name(), d.epsg()));
  dw->dxfString(9, "$INSUNITS");
  dw->dxfInt(70, 6);  // metres
  dw->dxfString(9, "$MEASUREMENT");
  dw->dxfInt(70, 1);  // metric
  const auto e = d.extent();
  // A variable is its name under code 9 followed by its values, here x, y and z under 10, 20 and
  // 30.
  dw->dxfString(9, "$EXTMIN");
  dw->dxfReal(10, e.x0);
  dw->dxfReal(20, e.y0);
  dw->dxfReal(30, 0.0);
  dw->dxfString(9, "$EXTMAX");
  dw->dxfReal(10, e.x1);
  dw->dxfReal(20, e.y1);
  dw->dxfReal(30, 0.0);
  dw->sectionEnd();

  write_tables(dxf, *dw);

  dw->sectionEntities();
  // Written in enum order, so later layers such as tables lie over the boundaries.
  for (std::size_t l = 0; l < layer_count; ++l) {
    const auto layer = static_cast<Layer>(l);
    if (layer == Layer::protection) continue;  // written as circles below
    write_paths(dxf, *dw, layer, d.layers[l]);
  }
  const DL_Attributes protection = on(style_of(Layer::protection).dxf_name);
  for (std::size_t i = 0; i < d.arrester_centre_m.size() && i < d.arrester_radius_m.size(); ++i) {
    // A radius of 0 stands for an arrester whose record gave none; it keeps its own shape and
    // label but gets no circle.
    if (d.arrester_radius_m[i] <= 0) continue;
    const XY c = d.arrester_centre_m[i];
    dxf.writeCircle(*dw, DL_CircleData(c.x, c.y, 0.0, d.arrester_radius_m[i]), protection);
  }
  const DL_Attributes labels = on(labels_layer);
  for (const Label& label : d.labels) {
    const double h = label.kind == LabelKind::plot ? plot_label_height_m : equipment_label_height_m;
    // Centred on its point (horizontal 1 = centre, vertical 2 = middle).
    dxf.writeText(*dw,
                  DL_TextData(label.metres.x, label.metres.y, 0.0, label.metres.x, label.metres.y, 0.0, h,
                              1.0, 0, 1, 2, dxf_text(label.text), text_style, 0.0),
                  labels);
  }
  dw->sectionEnd();

  dxf.writeObjects(*dw);
  dxf.writeObjectsEnd(*dw);
  dw->dxfEOF();
  // Nothing touches `file` before this point, so an exception further up leaves no half-written
  // drawing.
  dw->save(file);
}

}  // namespace tessaray::cloud::exports
