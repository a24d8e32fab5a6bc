#include "host/terminal/terminal_display.h"

#include <langinfo.h>
#include <locale.h>
#include <poll.h>
#include <strings.h>
#include <unistd.h>

#include <algorithm>
#include <cerrno>
#include <functional>
#include <utility>

#include "base/cp437.h"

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
constexpr std::string_view kNewLine = "\r\n";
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

// The place in an array of the row or column |n|, counted from 1.
constexpr std::size_t index(int n) { return static_cast<std::size_t>(n - 1); }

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

}  // namespace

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
  }
  // The first byte of each glyph, met in order: an open hash table of twice
  // as many places as there are bytes, so that the probes stay few.
  std::array<std::int16_t, 512> firstOf;
  firstOf.fill(-1);
  const std::hash<std::string> hash;
  for (int b = 0; b < 256; ++b) {
    std::size_t place = hash(glyphs_[b]) % firstOf.size();
    while (firstOf[place] >= 0 && glyphs_[firstOf[place]] != glyphs_[b]) {
      place = (place + 1) % firstOf.size();
    }
    if (firstOf[place] < 0) firstOf[place] = static_cast<std::int16_t>(b);
    sameLook_[b] = static_cast<std::uint8_t>(firstOf[place]);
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
  update(false);
}

void TerminalDisplay::idle() { update(true); }

void TerminalDisplay::update(bool idling) {
  if (options_.kind == TerminalKind::kNone || finished_) return;
  if (idling && !takenOver_) return;
  const bool continued = options_.continued && options_.continued();
  if (options_.kind == TerminalKind::kLines) {
    // A resize changes nothing on lines; after a stop they are written again.
    if (!idling || continued) writeLines(wanted_, continued);
    return;
  }
  const bool resized = options_.resized && options_.resized();
  const bool lost = continued || resized || !takenOver_;
  if (idling && !lost) return;
  // After a stop the terminal's cursor is what the shell left.
  if (continued) cursorKnown_ = false;
  if (lost) {
    const std::optional<TerminalSize> small = sizeTooSmall();
    tooSmall_ = small.has_value();
    if (small) drawSizeNote(*small);
  }
  if (!tooSmall_) draw(wanted_, lost);
}

std::optional<TerminalSize> TerminalDisplay::sizeTooSmall() const {
  if (!options_.size) return std::nullopt;
  const std::optional<TerminalSize> size = options_.size();
  if (!size || holdsTheScreen(*size)) return std::nullopt;
  return size;
}

void TerminalDisplay::drawSizeNote(TerminalSize size) {
  std::string out(seq::kTakeOver);
  if (cursorVisible_ || !cursorKnown_) out += seq::kHideCursor;
  out += sizeComplaint(size);
  emit(out);
  takenOver_ = true;
  cursorKnown_ = true;
  cursorVisible_ = false;
}

void TerminalDisplay::tone(int, int milliseconds) {
  if (options_.kind == TerminalKind::kNone || finished_) return;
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
  if (options_.kind == TerminalKind::kNone || finished_ || !takenOver_) return;
  if (options_.kind == TerminalKind::kLines) {
    writeLines(wanted_, true);
  } else if (!tooSmall_) {
    draw(wanted_, true);
  }
}

void TerminalDisplay::finish() {
  if (finished_) return;
  if (options_.kind == TerminalKind::kNone) {
    finished_ = true;
    emit(plainText("\n"));
    return;
  }
  if (options_.kind == TerminalKind::kLines) {
    update(false);
    finished_ = true;
    return;
  }
  if (!takenOver_) {
    finished_ = true;
    return;
  }
  update(true);
  finished_ = true;
  std::string out;
  if (tooSmall_) {
    // The final screen as lines, for the terminal to wrap and scroll.
    out = seq::kTakeOver;
    out += plainText(seq::kNewLine);
  } else {
    Painter(*this).moveTo(picture_, wanted_.cursorRow, wanted_.cursorColumn, false, out);
  }
  if (shapeSet_ != CursorShape::kHidden || !cursorKnown_) out += seq::kOwnShape;
  if (!cursorVisible_ || !cursorKnown_) out += seq::kShowCursor;
  emit(out);
}

void TerminalDisplay::draw(const ScreenImage& image, bool fromScratch) {
  std::string out;
  Picture picture = picture_;
  if (fromScratch) {
    out += seq::kTakeOver;
    for (Row& row : picture.cells) row.fill(sameLook_[' ']);
    picture.row = 1;
    picture.column = 1;
    picture.place = Place::kKnown;
  }
  const bool visible = image.cursor != CursorShape::kHidden;
  bool cursorVisible = cursorVisible_;
  if (!visible && (cursorVisible || !cursorKnown_)) {
    out += seq::kHideCursor;
    cursorVisible = false;
  }
  out += Painter(*this).paint(picture, image);
  CursorShape shapeSet = shapeSet_;
  if (visible) {
    if (shapeSet != image.cursor || !cursorKnown_) {
      out += kShapes[static_cast<std::size_t>(image.cursor)];
      shapeSet = image.cursor;
    }
    if (!cursorVisible || !cursorKnown_) {
      out += seq::kShowCursor;
      cursorVisible = true;
    }
  }
  // Nothing above may fail once the terminal has been told.
  picture_ = picture;
  takenOver_ = true;
  cursorVisible_ = cursorVisible;
  shapeSet_ = shapeSet;
  cursorKnown_ = true;
  emit(out);
}

std::string TerminalDisplay::rowLooks(const ScreenImage& image, int row) const {
  const auto& cells = image.cells[index(row)];
  std::string looks;
  for (int c = 1; c <= image.width; ++c) {
    looks.push_back(static_cast<char>(sameLook_[cells[index(c)].glyph]));
  }
  return trimmed(looks);
}

std::string TerminalDisplay::glyphsOf(std::string_view looks) const {
  std::string out;
  for (char c : looks) out += glyphs_[static_cast<std::uint8_t>(c)];
  return out;
}

void TerminalDisplay::writeLines(const ScreenImage& image, bool fromScratch) {
  Lines& t = lines_;
  std::array<std::string, kScreenRows> rows;
  int last = image.cursorRow;  // the last row to write: the cursor's, or the last text below it
  for (int r = 1; r <= kScreenRows; ++r) {
    rows[index(r)] = rowLooks(image, r);
    if (!rows[index(r)].empty()) last = std::max(last, r);
  }
  // Whether the rows above the current line's, moved up by |shift|, are
  // those written, and the current line's row still begins as written.
  const auto scrolledBy = [&](int shift) {
    bool anyText = false;
    for (int r = 1; r + shift < t.row; ++r) {
      if (rows[index(r)] != t.written[index(r + shift)]) return false;
      anyText = anyText || !rows[index(r)].empty();
    }
    return anyText && rows[index(t.row - shift)].starts_with(trimmed(t.current));
  };
  const auto sameAbove = [&] {
    for (int r = 1; r < t.row; ++r) {
      if (rows[index(r)] != t.written[index(r)]) return false;
    }
    return true;
  };

  std::string out;
  int shift = -1;  // rows the screen scrolled since; -1: it changed above the current line
  if (!fromScratch && t.row > 0) {
    if (sameAbove()) shift = 0;
    for (int k = 1; shift < 0 && k < t.row; ++k) {
      if (scrolledBy(k)) shift = k;
    }
  }
  if (shift > 0) {
    std::rotate(t.written.begin(), t.written.begin() + shift, t.written.end());
    t.row -= shift;
  } else if (shift < 0) {
    // The rows from the first that changed, on lines of their own.
    int from = 1;
    while (!fromScratch && from < t.row && rows[index(from)] == t.written[index(from)]) ++from;
    if (t.row > 0 && !(t.current.empty() && t.column == 1)) out += seq::kNewLine;
    t.row = from;
    t.current.clear();
    t.column = 1;
  }
  for (;;) {
    const std::string& looks = rows[index(t.row)];
    const bool cursorHere = image.cursorRow == t.row;
    setLine(looks, cursorHere ? image.cursorColumn : static_cast<int>(looks.size()) + 1, out);
    if (t.row >= last) break;
    out += seq::kNewLine;
    t.written[index(t.row)] = looks;
    ++t.row;
    t.current.clear();
    t.column = 1;
  }
  takenOver_ = true;
  emit(out);
}

std::string TerminalDisplay::trimmed(std::string_view looks) const {
  const std::size_t end = looks.find_last_not_of(static_cast<char>(sameLook_[' ']));
  return std::string(looks.substr(0, end == std::string_view::npos ? 0 : end + 1));
}

void TerminalDisplay::setLine(std::string looks, int column, std::string& out) {
  Lines& t = lines_;
  const auto wanted = static_cast<std::size_t>(column - 1);
  if (looks.size() < wanted) looks.resize(wanted, static_cast<char>(sameLook_[' ']));
  if (looks == t.current && column == t.column) return;
  if (looks.starts_with(t.current) && static_cast<std::size_t>(t.column) == t.current.size() + 1 &&
      wanted == looks.size()) {
    out += glyphsOf(std::string_view(looks).substr(t.current.size()));
  } else {
    // Written again from the line's start, blanks over what is left of the old.
    std::string shown = looks;
    if (shown.size() < t.current.size()) {
      shown.resize(t.current.size(), static_cast<char>(sameLook_[' ']));
    }
    out += seq::kCarriageReturn;
    out += glyphsOf(shown);
    if (wanted != shown.size()) {
      out += seq::kCarriageReturn;
      out += glyphsOf(std::string_view(looks).substr(0, wanted));
    }
  }
  t.current = std::move(looks);
  t.column = column;
}

std::string TerminalDisplay::plainText(std::string_view lineEnd) const {
  std::string text;
  std::size_t kept = 0;  // the length up to the last row that holds text
  for (const auto& cells : wanted_.cells) {
    // The blanks at the end of the row are left off before they are made:
    // every glyph is one character, and only the blank's looks like one.
    int width = wanted_.width;
    while (width > 0 && sameLook_[cells[width - 1].glyph] == sameLook_[' ']) --width;
    for (int c = 0; c < width; ++c) text += glyphs_[cells[c].glyph];
    if (width > 0) kept = text.size() + lineEnd.size();
    text += lineEnd;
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
