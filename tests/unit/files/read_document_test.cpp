/*
 * Checks read_document, which returns a file's text, TooLarge when the text exceeds a byte limit,
 * or an error carrying a message. The limit is checked while reading as well as against the size
 * the file announces.
 */
#include <gtest/gtest.h>

#include "files/read_document.hpp"
#include "support/temp_folder.hpp"

using qora::files::DocumentRead;
using qora::files::read_document;
using qora::files::TooLarge;
using qora::testing::TempFolder;
using qora::testing::write_text;

TEST(ReadDocument, TheLimitIsInclusive) {
  TempFolder folder;
  write_text(folder / "ten", "0123456789");
  EXPECT_EQ(read_document(folder / "ten", 10), DocumentRead(std::string("0123456789")));
  // Ten bytes fit a limit of ten but not of nine; an empty file fits a limit of zero.
  EXPECT_EQ(read_document(folder / "ten", 9), DocumentRead(TooLarge{}));
  write_text(folder / "empty", "");
  EXPECT_EQ(read_document(folder / "empty", 0), DocumentRead(std::string()));
}

TEST(ReadDocument, AFileLargerThanItsAnnouncedSizeStopsAtTheLimit) {
  // Files of /proc announce a size of 0 and hold more: the read itself must stop at the limit.
  EXPECT_EQ(read_document("/proc/self/status", 10), DocumentRead(TooLarge{}));
  // With a limit of 1 << 20, that is 1048576 bytes, the same file is read in full.
  EXPECT_TRUE(std::holds_alternative<std::string>(read_document("/proc/self/status", 1 << 20)));
}

TEST(ReadDocument, FailuresCarryTheSystemsWords) {
  TempFolder folder;
  // A missing file gives the system's own message, and a folder gives the message written by the
  // reader.
  EXPECT_EQ(read_document(folder / "absent"), DocumentRead(qora::error("No such file or directory")));
  EXPECT_EQ(read_document(folder.path()),
            DocumentRead(qora::error("c'est un dossier, pas un fichier ordinaire")));
}
