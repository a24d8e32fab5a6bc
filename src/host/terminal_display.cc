#include "host/terminal_display.h"

#include <langinfo.h>
#include <locale.h>
#include <poll.h>
#include <strings.h>
#include <unistd.h>

#include <cerrno>
#include <utility>

#include "host/cp437.h"

namespace pagitor {
namespace {

constexpr int kLastRow = kScreenRows;
constexpr int kLastColumn = kScreenColumns;

// The sequences the display writes, all of them standard ones of the
// terminals that follow the VT100 and xterm.
namespace seq {
constexpr std::string_view kTakeOver = "\x1b[H\x1b[2J";  // home, erase the screen
constexpr std::string_view kEraseScreen = "\x1b[2J";     // the cursor stays
constexpr std::string_view kEraseToEnd = "\x1b[K";       // from the cursor to the row's end
constexpr std::string_view kInsertBlank = "\x1b[@";      // shifts the rest of the row right
constexpr std::string_view kScrollRegion = "\x1b[;24r";  // rows 1-24; homes the cursor
constexpr std::string_view kToScrollBottom = "\x1b[24H";
constexpr std::string_view kWholeScreen = "\x1b[r";  // no region; homes the cursor
constexpr std::string_view kHideCursor = "\x1b[?25l";
constexpr std::string_view kShowCursor = "\x1b[?25h";
constexpr std::string_view kOwnShape = "\x1b[0 q";
constexpr std::string_view kUp = "\x1bM";  // one row up (no scroll away from the top)
constexpr char kBell = '\a';
constexpr char kBackspace = '\b';
constexpr char kCarriageReturn = '\r';
constexpr char kLineFeed = '\n';  // down one row, same column (no output processing)
}  // namespace seq

// The cursor shapes, by CursorShape: blinking like the PC's.
constexpr std::array<std::string_view, 3> kShapes = {
    "",          // hidden: no shape of its own
    "\x1b[3 q",  // blinking underline
    "\x1b[1 q",  // blinking block
};

// Moving right by rewriting the cells passed over pays only for short hops.
constexpr int kLongestRewrite = 5;

std::string number(int n) { return std::to_string(n); }

// CSI with an optional count (left out when it is 1) and its command byte.
std::string csi(int count, char command) {
  std::string s = "\x1b[";
  if (count != 1) s += number(count);
  s += command;
  return s;
}

// Cursor position; a row or column of 1 is left out.
std::string cursorPosition(int row, int column) {
  std::string s = "\x1b[";
  if (row != 1) s += number(row);
  if (column != 1) {
    s += ';';
    s += number(column);
  }
  s += 'H';
  return s;
}

void keepShorter(std::string& best, std::string candidate) {
  if (candidate.size() < best.size()) best = std::move(candidate);
}

void appendUtf8(std::string& out, char32_t c) {
  auto byte = [&out](std::uint32_t b) { out.push_back(static_cast<char>(b)); };
  const auto u = static_cast<std::uint32_t>(c);
  if (u < 0x80) {
    byte(u);
  } else if (u < 0x800) {
    byte(0xC0 | (u >> 6));
    byte(0x80 | (u & 0x3F));
  } else if (u < 0x10000) {
    byte(0xE0 | (u >> 12));
    byte(0x80 | ((u >> 6) & 0x3F));
    byte(0x80 | (u & 0x3F));
  } else {
    byte(0xF0 | (u >> 18));
    byte(0x80 | ((u >> 12) & 0x3F));
    byte(0x80 | ((u >> 6) & 0x3F));
    byte(0x80 | (u & 0x3F));
  }
}

}  // namespace

std::string cp437Utf8(std::uint8_t byte) {
  std::string s;
  appendUtf8(s, cp437ToUnicode(byte));
  return s;
}

ByteSink fileSink(int fd) {
  return [fd](std::string_view bytes) {
    while (!bytes.empty()) {
      const ssize_t n = ::write(fd, bytes.data(), bytes.size());
      if (n > 0) {
        bytes.remove_prefix(static_cast<std::size_t>(n));
      } else if (n < 0 && errno == EINTR) {
        continue;
      } else if (n < 0 && (errno == EAGAIN || errno == EWOULDBLOCK)) {
        pollfd ready{fd, POLLOUT, 0};
        ::poll(&ready, 1, -1);
      } else {
        return;
      }
    }
  };
}

bool localeUsesUtf8() {
  locale_t locale = ::newlocale(LC_CTYPE_MASK, "", static_cast<locale_t>(nullptr));
  if (locale == static_cast<locale_t>(nullptr)) return false;
  const char* codeset = ::nl_langinfo_l(CODESET, locale);
  const bool utf8 = codeset != nullptr &&
                    (::strcasecmp(codeset, "UTF-8") == 0 || ::strcasecmp(codeset, "UTF8") == 0);
  ::freelocale(locale);
  return utf8;
}

// Works out the bytes that bring a Picture to an image; it changes the
// Picture as the terminal will change when it gets them.
class TerminalDisplay::Painter {
 public:
  explicit Painter(const TerminalDisplay& display)
      : glyphs_(display.glyphs_), sameLook_(display.sameLook_), blank_(display.sameLook_[' ']) {}

  // The bytes for the whole of |image|, by the cheapest of: cell by cell;
  // erasing the screen first; scrolling rows 1-24 first.
  std::string paint(Picture& picture, const ScreenImage& image) const {
    std::array<Row, kScreenRows> wanted{};
    for (int r = 0; r < kScreenRows; ++r) {
      for (int c = 0; c < kScreenColumns; ++c) wanted[r][c] = sameLook_[image.cells[r][c].glyph];
    }
    Picture best = picture;
    std::string bytes = paintAll(best, wanted, image, "");
    if (bytes.size() > seq::kEraseScreen.size()) {
      Picture erased = picture;
      for (Row& row : erased.cells) row.fill(blank_);
      if (erased.place == Place::kPending) erased.place = Place::kUnknown;
      consider(best, bytes, erased,
               paintAll(erased, wanted, image, std::string(seq::kEraseScreen)));
    }
    if (bytes.size() > scrollCost(1)) {
      const int lines = bestScroll(picture, wanted);
      if (lines > 0 && bytes.size() > scrollCost(lines)) {
        Picture scrolled = picture;
        std::string prefix = scroll(scrolled, lines);
        consider(best, bytes, scrolled, paintAll(scrolled, wanted, image, std::move(prefix)));
      }
    }
    picture = best;
    return bytes;
  }

  // Moves the cursor to |row|, |column|. |forGlyph|: a glyph is written
  // there next, so that a pending wrap may carry the cursor there.
  void moveTo(Picture& p, int row, int column, bool forGlyph, std::string& out) const {
    if (p.place == Place::kKnown && p.row == row && p.column == column) return;
    const bool wrapsThere = p.place == Place::kPending && forGlyph && p.row < kLastRow &&
                            row == p.row + 1 && column == 1;
    if (!wrapsThere) {
      std::string best = cursorPosition(row, column);
      if (p.place == Place::kKnown) keepShorter(best, relativeMove(p, row, column));
      out += best;
    }
    p.row = row;
    p.column = column;
    p.place = Place::kKnown;
  }

 private:
  static void consider(Picture& best, std::string& bytes, const Picture& candidate,
                       std::string candidateBytes) {
    if (candidateBytes.size() < bytes.size()) {
      best = candidate;
      bytes = std::move(candidateBytes);
    }
  }

  // The cells, then the cursor's place when it shows, after |prefix|.
  std::string paintAll(Picture& p, const std::array<Row, kScreenRows>& wanted,
                       const ScreenImage& image, std::string prefix) const {
    std::string out = std::move(prefix);
    for (int r = 1; r <= kScreenRows; ++r) paintRow(p, wanted[r - 1], r, out);
    if (image.cursor != CursorShape::kHidden) {
      moveTo(p, image.cursorRow, image.cursorColumn, false, out);
    }
    return out;
  }

  // Row |row| brought to |wanted|: cell by cell, or up to its last glyph
  // and the rest erased.
  void paintRow(Picture& p, const Row& wanted, int row, std::string& out) const {
    Row& shown = p.cells[row - 1];
    if (shown == wanted) return;
    int last = kLastColumn;
    while (last > 0 && wanted[last - 1] == blank_) --last;
    bool tailShown = false;
    for (int c = last + 1; c <= kLastColumn; ++c) tailShown = tailShown || shown[c - 1] != blank_;

    Picture byCells = p;
    std::string cellBytes;
    paintCells(byCells, wanted, row, kLastColumn, cellBytes);
    if (tailShown) {
      Picture erasing = p;
      std::string eraseBytes;
      paintCells(erasing, wanted, row, last, eraseBytes);
      moveTo(erasing, row, last + 1, false, eraseBytes);
      eraseBytes += seq::kEraseToEnd;
      for (int c = last + 1; c <= kLastColumn; ++c) erasing.cells[row - 1][c - 1] = blank_;
      if (eraseBytes.size() < cellBytes.size()) {
        p = erasing;
        out += eraseBytes;
        return;
      }
    }
    p = byCells;
    out += cellBytes;
  }

  void paintCells(Picture& p, const Row& wanted, int row, int through, std::string& out) const {
    for (int c = 1; c <= through; ++c) {
      if (p.cells[row - 1][c - 1] != wanted[c - 1]) put(p, row, c, wanted[c - 1], out);
    }
  }

  // Writes |glyph| in the cell at |row|, |column|.
  void put(Picture& p, int row, int column, std::uint8_t glyph, std::string& out) const {
    if (row == kLastRow && column == kLastColumn) {
      putLastCell(p, glyph, out);
      return;
    }
    moveTo(p, row, column, true, out);
    out += glyphs_[glyph];
    p.cells[row - 1][column - 1] = glyph;
    p.row = row;
    if (column < kLastColumn) {
      p.column = column + 1;
    } else {
      p.place = Place::kPending;
    }
  }

  // A glyph in the last column of the last row would scroll a terminal
  // that wraps at once. A blank there is erased instead; any other glyph
  // is written in the column before and pushed into place by inserting a
  // blank in front of it, then the column before is written again.
  void putLastCell(Picture& p, std::uint8_t glyph, std::string& out) const {
    std::uint8_t* cells = p.cells[kLastRow - 1].data();
    if (glyph == blank_) {
      moveTo(p, kLastRow, kLastColumn, false, out);
      out += seq::kEraseToEnd;
    } else {
      moveTo(p, kLastRow, kLastColumn - 1, true, out);
      out += glyphs_[glyph];
      out += seq::kBackspace;
      out += seq::kInsertBlank;
      out += glyphs_[cells[kLastColumn - 2]];
      p.column = kLastColumn;
    }
    cells[kLastColumn - 1] = glyph;
  }

  // The shortest move from a known place by line feeds, carriage return,
  // backspaces, relative moves or rewriting the glyphs passed over.
  std::string relativeMove(const Picture& p, int row, int column) const {
    std::string vertical;
    if (row > p.row) {
      vertical = std::string(static_cast<std::size_t>(row - p.row), seq::kLineFeed);
      keepShorter(vertical, csi(row - p.row, 'B'));
    } else if (row == p.row - 1) {
      vertical = seq::kUp;
    } else if (row < p.row) {
      vertical = csi(p.row - row, 'A');
    }
    const Row& cells = p.cells[row - 1];
    std::string horizontal;
    if (column != p.column) {
      horizontal = std::string(1, seq::kCarriageReturn);
      if (column > 1) horizontal += rightward(cells, 1, column);
      if (column < p.column) {
        keepShorter(horizontal,
                    std::string(static_cast<std::size_t>(p.column - column), seq::kBackspace));
        keepShorter(horizontal, csi(p.column - column, 'D'));
      } else {
        keepShorter(horizontal, rightward(cells, p.column, column));
      }
    }
    return vertical + horizontal;
  }

  // From |from| right to |to| on a row showing |cells|.
  std::string rightward(const Row& cells, int from, int to) const {
    std::string best = csi(to - from, 'C');
    if (to - from <= kLongestRewrite) {
      std::string rewrite;
      for (int c = from; c < to; ++c) rewrite += glyphs_[cells[c - 1]];
      keepShorter(best, std::move(rewrite));
    }
    return best;
  }

  // The number of rows by which scrolling rows 1-24 up brings them closest
  // to |wanted|, or 0 when no scroll brings them closer.
  int bestScroll(const Picture& p, const std::array<Row, kScreenRows>& wanted) const {
    int bestLines = 0;
    int bestDifferences = differences(p, wanted, 0);
    for (int lines = 1; lines < kScrollRows; ++lines) {
      const int d = differences(p, wanted, lines);
      if (d < bestDifferences) {
        bestDifferences = d;
        bestLines = lines;
      }
    }
    return bestLines;
  }

  int differences(const Picture& p, const std::array<Row, kScreenRows>& wanted, int lines) const {
    int count = 0;
    for (int r = 0; r < kScrollRows; ++r) {
      const int from = r + lines;
      for (int c = 0; c < kScreenColumns; ++c) {
        const std::uint8_t shown = from < kScrollRows ? p.cells[from][c] : blank_;
        count += shown != wanted[r][c];
      }
    }
    return count;
  }

  static std::size_t scrollCost(int lines) {
    return seq::kScrollRegion.size() + seq::kToScrollBottom.size() +
           static_cast<std::size_t>(lines) + seq::kWholeScreen.size();
  }

  // Scrolls rows 1-24 up by |lines| inside a scrolling region, which is
  // dropped again at once; the cursor ends at home.
  std::string scroll(Picture& p, int lines) const {
    std::string out(seq::kScrollRegion);
    out += seq::kToScrollBottom;
    out.append(static_cast<std::size_t>(lines), seq::kLineFeed);
    out += seq::kWholeScreen;
    for (int r = 0; r < kScrollRows; ++r) {
      const int from = r + lines;
      if (from < kScrollRows) {
        p.cells[r] = p.cells[from];
      } else {
        p.cells[r].fill(blank_);
      }
    }
    p.row = 1;
    p.column = 1;
    p.place = Place::kKnown;
    return out;
  }

  const std::array<std::string, 256>& glyphs_;
  const std::array<std::uint8_t, 256>& sameLook_;
  std::uint8_t blank_;
};

TerminalDisplay::TerminalDisplay(ByteSink sink, TerminalOptions options)
    : sink_(std::move(sink)), options_(std::move(options)) {
  for (int b = 0; b < 256; ++b) {
    const auto byte = static_cast<std::uint8_t>(b);
    if (options_.unicode) {
      glyphs_[byte] = cp437Utf8(byte);
    } else {
      glyphs_[byte] = b >= 32 && b <= 126 ? std::string(1, static_cast<char>(b)) : "?";
    }
    int first = 0;
    while (glyphs_[first] != glyphs_[byte]) ++first;
    sameLook_[byte] = static_cast<std::uint8_t>(first);
  }
}

TerminalDisplay::~TerminalDisplay() {
  try {
    finish();
  } catch (...) {
    // Nothing more can be shown.
  }
}

DisplayMode TerminalDisplay::startUpMode() { return DisplayMode{80, false}; }

void TerminalDisplay::setMode(DisplayMode) {}

void TerminalDisplay::show(const ScreenImage& image) {
  wanted_ = image;
  if (!options_.terminal || finished_) return;
  const bool resized = options_.resized && options_.resized();
  draw(image, !takenOver_ || resized);
}

void TerminalDisplay::idle() {
  if (!options_.terminal || finished_ || !takenOver_) return;
  if (options_.resized && options_.resized()) redraw();
}

void TerminalDisplay::tone(int, int milliseconds) {
  if (!options_.terminal || finished_) return;
  const auto moment = now();
  if (moment >= quietUntil_) {
    emit(std::string_view(&seq::kBell, 1));
    quietUntil_ = moment + std::chrono::milliseconds(milliseconds);
  } else {
    // It would sound after the one that sounds now.
    quietUntil_ += std::chrono::milliseconds(milliseconds);
  }
}

void TerminalDisplay::silence() { quietUntil_ = now(); }

void TerminalDisplay::redraw() {
  if (!options_.terminal || finished_ || !takenOver_) return;
  draw(wanted_, true);
}

void TerminalDisplay::finish() {
  if (finished_) return;
  if (!options_.terminal) {
    finished_ = true;
    emit(plainText());
    return;
  }
  if (!takenOver_) {
    finished_ = true;
    return;
  }
  if (options_.resized && options_.resized()) draw(wanted_, true);
  finished_ = true;
  std::string out;
  Painter(*this).moveTo(picture_, wanted_.cursorRow, wanted_.cursorColumn, false, out);
  if (shapeSet_ != CursorShape::kHidden) out += seq::kOwnShape;
  if (!cursorVisible_) out += seq::kShowCursor;
  emit(out);
}

void TerminalDisplay::draw(const ScreenImage& image, bool fromScratch) {
  std::string out;
  if (fromScratch) {
    out += seq::kTakeOver;
    for (Row& row : picture_.cells) row.fill(sameLook_[' ']);
    picture_.row = 1;
    picture_.column = 1;
    picture_.place = Place::kKnown;
    takenOver_ = true;
  }
  const bool visible = image.cursor != CursorShape::kHidden;
  if (!visible && cursorVisible_) {
    out += seq::kHideCursor;
    cursorVisible_ = false;
  }
  out += Painter(*this).paint(picture_, image);
  if (visible) {
    if (shapeSet_ != image.cursor) {
      out += kShapes[static_cast<std::size_t>(image.cursor)];
      shapeSet_ = image.cursor;
    }
    if (!cursorVisible_) {
      out += seq::kShowCursor;
      cursorVisible_ = true;
    }
  }
  emit(out);
}

std::string TerminalDisplay::plainText() const {
  std::string text;
  std::size_t kept = 0;  // the length up to the last row that holds text
  for (const auto& cells : wanted_.cells) {
    std::string line;
    for (int c = 0; c < wanted_.width; ++c) line += glyphs_[cells[c].glyph];
    line.erase(line.find_last_not_of(' ') + 1);
    text += line;
    if (!line.empty()) kept = text.size() + 1;
    text += '\n';
  }
  text.resize(kept);
  return text;
}

std::chrono::steady_clock::time_point TerminalDisplay::now() const {
  return options_.now ? options_.now() : std::chrono::steady_clock::now();
}

void TerminalDisplay::emit(std::string_view bytes) {
  if (bytes.empty()) return;
  bytesWritten_ += bytes.size();
  sink_(bytes);
}

}  // namespace pagitor
