#ifndef PAGITOR_HOST_SHEETS_PAPER_MODEL_H_
#define PAGITOR_HOST_SHEETS_PAPER_MODEL_H_

#include <array>
#include <cstdint>
#include <functional>
#include <span>
#include <string>
#include <string_view>

namespace pagitor {

/// One sheet of continuous paper as a plain 80-column line printer leaves
/// it: 66 lines of 80 cells, each holding the glyphs struck on it (the PC
/// character set's bytes), in the order they were struck. Lines and columns
/// are 0-based here.
class Sheet {
 public:
  static constexpr int kColumns = 80;
  static constexpr int kLines = 66;
  /// Glyphs kept in one cell; a further one pushes out the oldest.
  static constexpr int kStrikes = 4;

  /// Strikes the glyph |byte| (33-126 or 128-254) in a cell. A glyph
  /// already there moves to the last place.
  void strike(int line, int column, std::uint8_t byte);
  /// Makes the sheet blank.
  void clear();

  /// Whether any glyph was struck on the sheet.
  bool inked() const { return inked_; }
  /// How many cells of |line| count, up to the last one struck; 0 for a blank line.
  int length(int line) const { return lengths_[line]; }
  /// The glyphs struck in a cell, oldest first; empty for a blank cell.
  std::span<const std::uint8_t> strikes(int line, int column) const {
    const Cell& cell = cells_[line][column];
    return {cell.bytes.data(), cell.count};
  }
  /// The glyph struck last in a cell, as a reader takes it; 0 for a blank cell.
  std::uint8_t glyphAt(int line, int column) const {
    const Cell& cell = cells_[line][column];
    return cell.count == 0 ? 0 : cell.bytes[cell.count - 1];
  }
  /// |line| as UTF-8: each cell's last glyph, a blank for a blank cell,
  /// without blanks after the last glyph.
  std::string lineText(int line) const;
  /// The lines down to the last one that is not blank, each ended by LF.
  std::string text() const;

 private:
  struct Cell {
    std::array<std::uint8_t, kStrikes> bytes{};
    std::uint8_t count = 0;
  };

  std::array<std::array<Cell, kColumns>, kLines> cells_{};
  std::array<int, kLines> lengths_{};
  bool inked_ = false;
};

/// Where a line printer hands each sheet it has finished printing on.
using SheetSink = std::function<void(const Sheet&)>;

/// A plain 80-column line printer on continuous paper of 66 lines a sheet,
/// for the bytes a printer port is sent: CR returns to column 1, LF moves
/// down one line, FF moves to the top of the next sheet (neither moves the
/// column), after the 66th line the paper moves on to the next sheet by
/// itself, HT moves to the next multiple of 8 columns, BS one column back
/// (the next glyph is struck over the last), a byte past column 80 first
/// starts a new line; other bytes below 32 and 127 print nothing; bytes
/// 32-126 are ASCII, 128-255 the PC's glyphs (32 and 255 blanks).
///
/// Each sheet goes to the sink as soon as the paper leaves it, so that
/// only one sheet is ever held; a sheet on which nothing was struck (such
/// as the one after the last form feed) is not handed over.
class PaperModel {
 public:
  /// A printer at column 1 of the top line of a sheet, handing sheets to |sink|.
  explicit PaperModel(SheetSink sink) : sink_(std::move(sink)) {}
  PaperModel(const PaperModel&) = delete;
  PaperModel& operator=(const PaperModel&) = delete;

  /// Prints |bytes| in order.
  void print(std::string_view bytes);
  /// Hands over the sheet in the printer, if anything was struck on it;
  /// the next byte lands at column 1 of the top line of a fresh sheet.
  void finish();
  /// How many sheets were handed over.
  long sheets() const { return sheets_; }

 private:
  /// Moves the paper down one line, onto the next sheet after the last.
  void nextLine();
  /// Moves the paper to the top of the next sheet.
  void nextSheet();

  SheetSink sink_;
  Sheet sheet_;
  int line_ = 0;
  int column_ = 0;  // kColumns when the last column is filled
  long sheets_ = 0;
};

}  // namespace pagitor

#endif  // PAGITOR_HOST_SHEETS_PAPER_MODEL_H_
