#include <gtest/gtest.h>

#include <string>

#include "output/print_channel.h"
#include "output/text_screen.h"
#include "support/fake_host.h"

namespace pagitor::testing {
namespace {

struct ScreenRig {
  FakeDisplay display;
  TextScreen screen{display};
  ScreenChannel channel{screen};

  ScreenRig() { screen.startUp(); }
  // Row |r| as the display shows it.
  std::string row(int r) {
    screen.refresh();
    return display.row(r);
  }
};

TEST(ScreenChannel, ErrorNumberComesOutInColumns14To17) {
  ScreenRig rig;
  rig.channel.printText("ERROR NUMBER ", ItemEnding::kContinue);
  EXPECT_EQ(rig.channel.column(), 14);
  rig.channel.printNumber(62, ItemEnding::kContinue);
  EXPECT_EQ(rig.channel.column(), 18);
  rig.channel.printText("!", ItemEnding::kContinue);
  EXPECT_EQ(rig.row(1), "ERROR NUMBER  62 !");
}

TEST(ScreenChannel, ColumnAndWidthAreTheScreensSoCursorPlacementMovesTheColumn) {
  ScreenRig rig;
  rig.screen.locate(5, 30);
  EXPECT_EQ(rig.channel.column(), 30);
  rig.channel.tabTo(34);
  rig.channel.printText("TITLE", ItemEnding::kEndLine);
  EXPECT_EQ(rig.row(5), std::string(33, ' ') + "TITLE");
  EXPECT_EQ(rig.screen.cursorRow(), 6);
  EXPECT_EQ(rig.channel.column(), 1);

  rig.screen.setScreenWidth(40);
  EXPECT_EQ(rig.channel.width(), 40);
  rig.channel.tabTo(47);  // (46 mod 40) + 1
  EXPECT_EQ(rig.channel.column(), 7);
}

TEST(ScreenChannel, FitTestUsesTheScreenWidth) {
  ScreenRig rig;
  rig.screen.locate(3, 75);
  rig.channel.printText("TOOLONG", ItemEnding::kContinue);  // 74 + 7 > 80
  EXPECT_EQ(rig.row(3), "");
  EXPECT_EQ(rig.row(4), "TOOLONG");
  EXPECT_EQ(rig.channel.column(), 8);
}

TEST(ScreenChannel, EmptyTextWithEndLineMovesToTheNextRow) {
  ScreenRig rig;
  rig.screen.locate(2, 10);
  rig.channel.printText("", ItemEnding::kEndLine);
  EXPECT_EQ(rig.screen.cursorRow(), 3);
  EXPECT_EQ(rig.channel.column(), 1);
}

}  // namespace
}  // namespace pagitor::testing
