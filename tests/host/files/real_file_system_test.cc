#include "host/files/real_file_system.h"

#include <fcntl.h>
#include <gtest/gtest.h>
#include <sys/stat.h>
#include <unistd.h>

#include <cerrno>
#include <cstdio>
#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <memory>
#include <ostream>
#include <span>
#include <stdexcept>
#include <string>
#include <vector>

#include "host/files/host_names.h"
#include "input/file_spec.h"
#include "support/corpus.h"
#include "support/temp_folder.h"

namespace pagitor {
namespace {

class RealFileSystemTest : public ::testing::Test {
 protected:
  // Writes the host file |name| holding |bytes| (its own name by default).
  void write(const std::string& name, const std::string& bytes) {
    std::ofstream(dir / name, std::ios::binary) << bytes;
  }
  void write(const std::string& name) { write(name, name); }

  // Opens |typed| as the file layer does: the parsed OS name and the file part.
  std::unique_ptr<HostFile> openTyped(const std::string& typed) {
    const FileSpec parsed = parseFileSpec(typed);
    return files.open(parsed.drive, osFileName(parsed), filePart(typed));
  }

  testing::TempFolder folder{"pagitor-fs"};
  const std::filesystem::path dir = folder.path();
  RealFileSystem files{dir.string(), "C.UTF-8"};
};

// Every byte of |file|, record after record.
std::string readAll(HostFile& file) {
  std::string bytes;
  std::uint8_t record[128];
  for (std::uint32_t index = 0;; ++index) {
    const std::size_t n = file.readRecord(index, record);
    bytes.append(reinterpret_cast<const char*>(record), n);
    if (n < 128) return bytes;
  }
}

struct MatchCase {
  std::vector<std::string> hostNames;
  std::string typed;
  std::string opens;  // the host file opened, or empty when none is
};

// |text| with its control bytes shown as '?', for a test name.
std::string shown(std::string text) {
  for (char& c : text) {
    if (static_cast<unsigned char>(c) < 32) c = '?';
  }
  return text;
}

void PrintTo(const MatchCase& c, std::ostream* os) {
  *os << '"' << c.typed << "\" among ";
  if (c.hostNames.size() == 1) {
    *os << '"' << shown(c.hostNames[0]) << '"';
  } else {
    *os << c.hostNames.size() << " names";
  }
}

class MatchTest : public RealFileSystemTest, public ::testing::WithParamInterface<MatchCase> {};

TEST_P(MatchTest, OpensTheBestHostFileOfThatEightThreeName) {
  const MatchCase& c = GetParam();
  for (const std::string& name : c.hostNames) write(name);
  const std::unique_ptr<HostFile> file = openTyped(c.typed);
  if (c.opens.empty()) {
    EXPECT_EQ(file, nullptr);
  } else {
    ASSERT_NE(file, nullptr);
    EXPECT_EQ(readAll(*file), c.opens);
  }
}

const std::vector<std::string> kTreks = {"superstartrek.bas", "SUPERSTARTREK.BAS",
                                         "superstartrekX.bas", "SUPERSTA.RTR"};

INSTANTIATE_TEST_SUITE_P(
    Names, MatchTest,
    ::testing::Values(
        MatchCase{{"PROG.BAS"}, "PROG.BAS", "PROG.BAS"},
        MatchCase{{"PROG.BAS"}, "prog.bas", "PROG.BAS"},
        MatchCase{{"prog.bas"}, "Prog.Bas", "prog.bas"}, MatchCase{{"PROG"}, "prog.", "PROG"},
        MatchCase{{"PROG.BAS"}, "PROG", ""}, MatchCase{{"PROG"}, "PROG.BAS", ""},
        MatchCase{{"PROG.BAS"}, "PROG.BASIC", "PROG.BAS"},
        MatchCase{{"PROG.BASIC"}, "prog.bas", "PROG.BASIC"},
        MatchCase{{"superstartrek.bas"}, "superstartrek.bas", "superstartrek.bas"},
        MatchCase{{"superstartrek.bas"}, "SUPERSTA.RTR", "superstartrek.bas"},
        MatchCase{{"superstartrek.bas"}, "superstartrek", "superstartrek.bas"},
        MatchCase{{"superstartrek.bas"}, "supersta.bas", ""},
        MatchCase{{"superstartrek.bas"}, "supers~1.bas", "superstartrek.bas"},
        MatchCase{{" PROG.BAS"}, " PROG.BAS", " PROG.BAS"},
        MatchCase{{" PROG.BAS"}, "PROG.BAS", ""}, MatchCase{{"PROG.BAS"}, " PROG.BAS", ""},
        MatchCase{{"A B.X"}, "a b.x", "A B.X"},
        // Host names that an entered name could not be answer to their short names.
        MatchCase{{"ABCDEFGHI.BAS"}, "ABCDEFGHI", ""},
        MatchCase{{"ABCDEFGHI.BAS"}, "ABCDEF~1.BAS", "ABCDEFGHI.BAS"},
        MatchCase{{"23matches.bas"}, "23MATC~1.BAS", "23matches.bas"},
        MatchCase{{"23matches.bas"}, "23matc~1.bas", "23matches.bas"},
        MatchCase{{"23matches.bas"}, "23MATC~1", ""},
        MatchCase{{"my-program.bas", "my_program.bas"}, "MYPROG~2.BAS", "my_program.bas"},
        MatchCase{{"23matches.bas", "23MATC~1.BAS"}, "23MATC~1.BAS", "23MATC~1.BAS"},
        MatchCase{{"23matches.bas", "23MATC~1.BAS"}, "23MATC~2.BAS", "23matches.bas"},
        // Host names in UTF-8, typed in PC characters.
        MatchCase{{"\u00C4PFEL.BAS"}, "\x8EPFEL.BAS", "\u00C4PFEL.BAS"},
        MatchCase{{"\u00C4PFEL.BAS"}, "\x84pfel.bas", "\u00C4PFEL.BAS"},
        MatchCase{{"\u00C4PFEL.BAS"}, "APFEL.BAS", ""},
        MatchCase{{"\u65E5\u672C.bas"}, "~1.bas", "\u65E5\u672C.bas"},
        MatchCase{{"ABCDEFGHI"}, "ABCDEFGHI", "ABCDEFGHI"}, MatchCase{{"a.b.c"}, "a.b", ""},
        MatchCase{{".BAS"},
                  "BAS",
                  ""},  // Several matches: the exact host name, then one equal without case,
        // then the first in byte order.
        MatchCase{kTreks, "superstartrek.bas", "superstartrek.bas"},
        MatchCase{kTreks, "SUPERSTARTREK.BAS", "SUPERSTARTREK.BAS"},
        MatchCase{kTreks, "superstartrekX.bas", "superstartrekX.bas"},
        MatchCase{kTreks, "SuperStarTrek.bas", "SUPERSTARTREK.BAS"},
        MatchCase{kTreks, "supersta.rtr", "SUPERSTA.RTR"},
        MatchCase{kTreks, "superstartrekking", "SUPERSTA.RTR"},
        MatchCase{kTreks, "C:superstartrek.bas", "superstartrek.bas"},
        MatchCase{kTreks, "SUPERS~1.BAS", "SUPERSTARTREK.BAS"},
        MatchCase{kTreks, "SUPERS~2.BAS", "superstartrek.bas"},
        MatchCase{kTreks, "SUPERS~3.BAS", "superstartrekX.bas"},
        MatchCase{kTreks, "SUPERS~4.BAS", ""}));

// Every program of the corpus of real BASIC programs answers to the name
// the 8.3 view gives it, typed as the user would.
TEST_F(RealFileSystemTest, EveryCorpusProgramCanBeReached) {
  PAGITOR_SKIP_WITHOUT_CORPUS();
  std::vector<std::string> names;
  for (const auto& entry : std::filesystem::directory_iterator(testing::corpusFolder())) {
    names.push_back(entry.path().filename().string());
    write(names.back());
  }
  int shortNames = 0;
  for (const EightThreeName& file : eightThreeView(names, NameDecoder("C.UTF-8"))) {
    const std::unique_ptr<HostFile> opened = openTyped(file.pcName);
    ASSERT_NE(opened, nullptr) << file.hostName << " as " << file.pcName;
    EXPECT_EQ(readAll(*opened), file.hostName) << file.pcName;
    if (file.pcName.find('~') != std::string::npos) ++shortNames;
  }
  EXPECT_GT(shortNames, 0);
  std::printf("%d of %zu corpus names answer to a short name\n", shortNames, names.size());
}

TEST_F(RealFileSystemTest, OnlyTheCurrentDriveAndCHaveFiles) {
  write("PROG.BAS");
  for (int drive : {0, 3}) EXPECT_NE(files.open(drive, "PROG.BAS", "PROG.BAS"), nullptr) << drive;
  for (int drive : {1, 2, 4, 25}) EXPECT_EQ(files.open(drive, "PROG.BAS", "PROG.BAS"), nullptr);
}

TEST_F(RealFileSystemTest, NamesWithASlashNameNoFile) {
  std::filesystem::create_directory(dir / "SUB");
  write("SUB/X");
  EXPECT_EQ(openTyped("SUB/X"), nullptr);
  EXPECT_EQ(files.open(0, "/X", "/X"), nullptr);
}

TEST_F(RealFileSystemTest, ADirectoryOrAFifoIsNoFile) {
  std::filesystem::create_directory(dir / "PROG.BAS");
  ASSERT_EQ(::mkfifo((dir / "PIPE.BAS").c_str(), 0600), 0);
  EXPECT_EQ(openTyped("PROG.BAS"), nullptr);
  EXPECT_EQ(openTyped("PIPE.BAS"), nullptr);  // and does not wait for a writer
  write("prog.bas");  // the file answers although the directory's name is exact
  const std::unique_ptr<HostFile> file = openTyped("PROG.BAS");
  ASSERT_NE(file, nullptr);
  EXPECT_EQ(readAll(*file), "prog.bas");
}

TEST_F(RealFileSystemTest, AMissingFileOrFolderOpensNothing) {
  write("OTHER.BAS");
  EXPECT_EQ(openTyped("PROG.BAS"), nullptr);
  RealFileSystem nowhere((dir / "missing").string());
  EXPECT_EQ(nowhere.open(0, "OTHER.BAS", "OTHER.BAS"), nullptr);
}

TEST_F(RealFileSystemTest, ReadsRecordsOfAShortLastRecord) {
  std::string bytes;
  for (int i = 0; i < 300; ++i) bytes.push_back(static_cast<char>(i * 7));
  write("PROG.BAS", bytes);
  const std::unique_ptr<HostFile> file = openTyped("PROG.BAS");
  ASSERT_NE(file, nullptr);
  std::uint8_t record[128];
  EXPECT_EQ(file->readRecord(0, record), 128u);
  EXPECT_EQ(file->readRecord(1, record), 128u);
  EXPECT_EQ(file->readRecord(2, record), 44u);
  EXPECT_EQ(std::string(reinterpret_cast<const char*>(record), 44), bytes.substr(256));
  EXPECT_EQ(file->readRecord(3, record), 0u);
  EXPECT_EQ(file->readRecord(1000, record), 0u);
  EXPECT_EQ(file->readRecord(0, record), 128u);  // a record read again
  EXPECT_EQ(std::string(reinterpret_cast<const char*>(record), 128), bytes.substr(0, 128));
}

TEST_F(RealFileSystemTest, ReadsAFileFarLargerThanItsReadAhead) {
  std::string bytes(300'000, '\0');
  std::uint32_t seed = 1;
  for (char& c : bytes) {
    seed = seed * 1103515245u + 12345u;
    c = static_cast<char>(seed >> 24);
  }
  write("BIG.BAS", bytes);
  const std::unique_ptr<HostFile> file = openTyped("BIG.BAS");
  ASSERT_NE(file, nullptr);
  EXPECT_EQ(readAll(*file), bytes);
  std::uint8_t record[128];
  ASSERT_EQ(file->readRecord(600, record), 128u);  // back into an earlier block
  EXPECT_EQ(std::string(reinterpret_cast<const char*>(record), 128), bytes.substr(600 * 128, 128));
}

// The bytes of |held|, as text.
std::string textOf(std::span<const std::uint8_t> held) {
  return std::string(reinterpret_cast<const char*>(held.data()), held.size());
}

TEST_F(RealFileSystemTest, HoldsTheWholeRecordsOfItsReadAhead) {
  constexpr std::size_t kBlock = RealFileSystem::kReadAheadBytes;
  constexpr std::size_t kRecordsABlock = kBlock / 128;
  // Three blocks, then a short one: 26 whole records and 64 bytes.
  std::string bytes(3 * kBlock + 26 * 128 + 64, '\0');
  for (std::size_t i = 0; i < bytes.size(); ++i) bytes[i] = static_cast<char>(i * 7 + i / 251);
  write("BIG.BAS", bytes);
  const std::unique_ptr<HostFile> file = openTyped("BIG.BAS");
  ASSERT_NE(file, nullptr);
  EXPECT_TRUE(file->heldRecords(0).empty());  // nothing read yet
  std::uint8_t record[128];
  ASSERT_EQ(file->readRecord(1, record), 128u);
  EXPECT_TRUE(file->heldRecords(0).empty());  // before the block
  EXPECT_EQ(textOf(file->heldRecords(1)), bytes.substr(128, kBlock));
  EXPECT_EQ(textOf(file->heldRecords(2)), bytes.substr(256, kBlock - 128));
  EXPECT_TRUE(file->heldRecords(1 + kRecordsABlock).empty());  // after the block
  // The block of the file's end holds its whole records, not the short last one.
  constexpr std::uint32_t kLast = 3 * kRecordsABlock + 26;  // the short record
  ASSERT_EQ(file->readRecord(kLast - 62, record), 128u);
  EXPECT_EQ(textOf(file->heldRecords(kLast - 62)), bytes.substr((kLast - 62) * 128, 62 * 128));
  EXPECT_TRUE(file->heldRecords(kLast).empty());
  EXPECT_EQ(file->readRecord(kLast, record), 64u);
}

TEST_F(RealFileSystemTest, ReadsACharacterDeviceInOrder) {
  std::filesystem::create_symlink("/dev/zero", dir / "ZERO");
  std::filesystem::create_symlink("/dev/null", dir / "NULL.DEV");
  const std::unique_ptr<HostFile> zero = openTyped("zero");
  ASSERT_NE(zero, nullptr);
  std::uint8_t record[128];
  record[5] = 1;
  EXPECT_EQ(zero->readRecord(0, record), 128u);
  EXPECT_EQ(record[5], 0);
  const std::unique_ptr<HostFile> null = openTyped("null.dev");
  ASSERT_NE(null, nullptr);
  EXPECT_EQ(null->readRecord(0, record), 0u);
}

// A FIFO's record comes as its writer sends it: up to an end byte the
// reader asks for, or as far as it has come; read again, the same record is
// read on from where it stopped, and its bytes are kept.
TEST_F(RealFileSystemTest, ADeviceRecordReadAgainIsReadOnToItsEnd) {
  ASSERT_EQ(::mkfifo((dir / "PIPE").c_str(), 0600), 0);
  const int writer = ::open((dir / "PIPE").c_str(), O_RDWR | O_CLOEXEC);
  ASSERT_GE(writer, 0);
  const std::unique_ptr<HostFile> pipe = files.openPath("PIPE");
  ASSERT_NE(pipe, nullptr);
  const auto send = [&](const std::string& bytes) {
    ASSERT_EQ(::write(writer, bytes.data(), bytes.size()), static_cast<ssize_t>(bytes.size()));
  };
  const auto text = [](const std::uint8_t* record, std::size_t n) {
    return std::string(reinterpret_cast<const char*>(record), n);
  };
  std::uint8_t record[128];
  send("10 A\x1a");
  ASSERT_EQ(pipe->readRecordUntil(0, record, 26), 5u);  // without waiting for 123 more
  const std::string rest(123, 'B');
  send(rest);
  ASSERT_EQ(pipe->readRecord(0, record), 128u);
  EXPECT_EQ(text(record, 128), "10 A\x1a" + rest);
  send("CD");
  ASSERT_EQ(pipe->readRecordSoFar(1, record), 2u);
  send("EF");
  ASSERT_EQ(pipe->readRecordSoFar(1, record), 4u);
  EXPECT_EQ(text(record, 4), "CDEF");
  ::close(writer);  // the writer leaves
  EXPECT_EQ(pipe->readRecordSoFar(1, record), 4u) << "no more than before: the end";
}

TEST_F(RealFileSystemTest, AnInputOutputErrorIsAMediaFailure) {
  // Reading this process's memory at offset 0, which is never mapped, fails with EIO.
  std::filesystem::create_symlink("/proc/self/mem", dir / "MEM");
  const std::unique_ptr<HostFile> file = openTyped("MEM");
  ASSERT_NE(file, nullptr);
  std::uint8_t record[128];
  try {
    file->readRecord(0, record);
    FAIL() << "no DiskError";
  } catch (const DiskError& e) {
    EXPECT_EQ(e.failure, DiskFailure::kMedia);
  }
}

TEST(DiskFailureOfTest, ClassifiesTheErrorsOfADrive) {
  for (int error : {ENOMEDIUM, ENXIO, ENODEV})
    EXPECT_EQ(diskFailureOf(error), DiskFailure::kNotReady);
  for (int error : {EIO, EBADMSG, EUCLEAN, EREMOTEIO}) {
    EXPECT_EQ(diskFailureOf(error), DiskFailure::kMedia);
  }
  EXPECT_EQ(diskFailureOf(EROFS), DiskFailure::kWriteProtect);
  for (int error : {0, ENOENT, EACCES, ENOTDIR, ENAMETOOLONG}) {
    EXPECT_EQ(diskFailureOf(error), std::nullopt);
  }
}

}  // namespace
}  // namespace pagitor
