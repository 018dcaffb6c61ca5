// The console window: printf, std::cout and raw writes to descriptor 1 all
// land there, unbuffered and in order; standard error does not.
#include "platform/console.h"

#include <gtest/gtest.h>
#include <unistd.h>

#include <QPlainTextEdit>
#include <cstdio>
#include <iostream>

#include "tests/platform/qt_app.h"

namespace {

QString console_text() {
  flush_console();
  return console_window()->toPlainText();
}

TEST(Console, ShowsEverythingWrittenToStandardOutputInOrder) {
  test_app();
  ASSERT_TRUE(AllocConsole());
  ASSERT_NE(console_window(), nullptr);
  std::setvbuf(stdout, nullptr, _IONBF, 0);
  std::printf("erase a bad feature...current features:");
  std::cout << 12;  // no line end, no flush
  const bool partial =
      process_until([] { return console_text() == "erase a bad feature...current features:12"; });
  std::cout << std::endl;
  ::write(1, "raw\n", 4);
  std::printf("cannot find valid features ! \nPlease restart program....\n");
  std::fprintf(stderr, "Could not initialize capturing...\n");
  std::cout << "中文" << std::endl;
  const QString expected = QStringLiteral(
      "erase a bad feature...current features:12\nraw\ncannot find valid features ! \n"
      "Please restart program....\n中文\n");
  const bool whole = process_until([&] { return console_text() == expected; });
  const QString shown = console_text();
  FreeConsole();
  std::setvbuf(stdout, nullptr, _IOLBF, BUFSIZ);
  EXPECT_TRUE(partial) << "text without a line end did not arrive at once";
  EXPECT_TRUE(whole) << shown.toStdString();
  EXPECT_EQ(console_window(), nullptr);
}

TEST(Console, AWriterNeverWaitsForTheWindow) {
  test_app();
  ASSERT_TRUE(AllocConsole());
  // Far more than a pipe holds, written without the UI running once.
  const std::string line(99, 'x');
  for (int i = 0; i < 2000; ++i) std::printf("%s\n", line.c_str());
  std::fflush(stdout);
  const bool all = process_until([] { return console_text().size() == 2000 * 100; }, 5000);
  FreeConsole();
  EXPECT_TRUE(all);
}

}  // namespace
