// Screen cost: the bytes written to the terminal for the screens of a run,
// among them the notice screen and one character typed in the editor.
// The program runs on fake keys (a key for the notice screen, then one
// character for the file name, then the end of the keys, which is a break)
// and a terminal display that counts its bytes. Exits with 1 when typing
// one character costs more than the goal of 16 bytes.

#include <cstdio>
#include <string>
#include <string_view>
#include <vector>

#include "host/terminal/terminal_display.h"
#include "machine.h"
#include "support/fake_host.h"

namespace pagitor {
namespace {

constexpr std::size_t kTypingGoal = 16;

// A terminal display that keeps, for every image shown, the bytes it cost.
class MeasuredDisplay : public Display {
 public:
  explicit MeasuredDisplay(bool unicode) : terminal_([](std::string_view) {}, options(unicode)) {}

  static TerminalOptions options(bool unicode) {
    TerminalOptions options;
    options.unicode = unicode;
    return options;
  }

  struct Shown {
    ScreenImage image;
    std::size_t bytes;
  };
  std::vector<Shown> shows;

  DisplayMode startUpMode() override { return terminal_.startUpMode(); }
  void setMode(DisplayMode mode) override { terminal_.setMode(mode); }
  void show(const ScreenImage& image) override {
    const std::size_t before = terminal_.bytesWritten();
    terminal_.show(image);
    shows.push_back(Shown{image, terminal_.bytesWritten() - before});
  }
  void idle() override { terminal_.idle(); }
  void sound(std::span<const Tone> tones) override { terminal_.sound(tones); }
  void silence() override { terminal_.silence(); }
  std::size_t total() const { return terminal_.bytesWritten(); }

 private:
  TerminalDisplay terminal_;
};

// The bytes of the first show for which |holds| is true, or -1.
template <typename Predicate>
long costOf(const MeasuredDisplay& display, Predicate holds) {
  for (const auto& shown : display.shows) {
    if (holds(shown.image)) return static_cast<long>(shown.bytes);
  }
  return -1;
}

struct Figures {
  long notice;
  long request;
  long typing;
  long total;
};

Figures measure(bool unicode) {
  testing::FakeHost fake;
  fake.keys.type(" A");
  MeasuredDisplay display(unicode);
  Host host{display, fake.keys, {&fake.lpt1, &fake.lpt2, &fake.lpt3}, fake.files, fake.clock};
  Machine machine(host);
  machine.run();

  Figures f{};
  f.notice = costOf(display, [](const ScreenImage& image) {
    return testing::rowOf(image, 1).find("PAGITOR") != std::string::npos;
  });
  f.request = costOf(display, [](const ScreenImage& image) {
    return testing::rowOf(image, 1).starts_with("ENTER THE NAME") &&
           image.cursor != CursorShape::kHidden;
  });
  f.typing = costOf(display, [](const ScreenImage& image) {
    return testing::rowOf(image, 3) == "A" && image.cursorColumn == 2 &&
           image.cursor != CursorShape::kHidden;
  });
  f.total = static_cast<long>(display.total());
  return f;
}

}  // namespace
}  // namespace pagitor

int main() {
  using pagitor::Figures;
  const Figures utf8 = pagitor::measure(true);
  const Figures ascii = pagitor::measure(false);
  std::printf("Bytes written to the terminal                UTF-8   ASCII\n");
  auto line = [](const char* what, long a, long b) {
    std::printf("  %-42s %5ld   %5ld\n", what, a, b);
  };
  line("whole notice screen (with the take-over)", utf8.notice, ascii.notice);
  line("file-name request (clear, text, cursor)", utf8.request, ascii.request);
  line("typing one character in the editor", utf8.typing, ascii.typing);
  line("the whole run, to the break stop", utf8.total, ascii.total);
  const bool met = utf8.typing >= 0 && ascii.typing >= 0 &&
                   static_cast<std::size_t>(utf8.typing) <= pagitor::kTypingGoal &&
                   static_cast<std::size_t>(ascii.typing) <= pagitor::kTypingGoal;
  std::printf("Typing goal (at most %zu bytes): %s\n", pagitor::kTypingGoal,
              met ? "met" : "MISSED");
  return met ? 0 : 1;
}
