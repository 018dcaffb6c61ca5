// The console window: printf, std::cout and raw writes to descriptor 1 all
// land there, unbuffered and in order; standard error only once it is
// routed there too, and then still where it went before; Qt's own warnings
// never.
#include "platform/console.h"

#include <fcntl.h>
#include <gtest/gtest.h>
#include <unistd.h>

#include <QPlainTextEdit>
#include <cstdio>
#include <fstream>
#include <iostream>
#include <sstream>
#include <string>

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

TEST(Console, StandardErrorRoutedThereStillReachesWhereItWent) {
  test_app();
  // Standard error leads to a file, as when the program was started with
  // its messages redirected.
  char name[] = "/tmp/tavrin-stderr-XXXXXX";
  const int file = ::mkstemp(name);
  ASSERT_GE(file, 0);
  std::fflush(stderr);
  const int saved = ::dup(2);
  ::dup2(file, 2);
  ::close(file);

  EXPECT_FALSE(route_stderr_to_console());  // no console yet
  ASSERT_TRUE(AllocConsole());
  ASSERT_TRUE(route_stderr_to_console());
  // Qt's own warnings are not the program's: they go to the file only.
  qWarning("qt.qpa.xcb: X server error: BadWindow");
  std::fprintf(stderr, "Could not initialize capturing...\n");
  const bool shown = process_until(
      [] { return console_text() == QStringLiteral("Could not initialize capturing...\n"); });
  const QString shown_text = console_text();
  FreeConsole();
  std::fprintf(stderr, "after\n");  // descriptor 2 is the file again
  std::fflush(stderr);
  ::dup2(saved, 2);
  ::close(saved);

  std::ifstream in(name);
  std::stringstream echoed;
  echoed << in.rdbuf();
  ::unlink(name);
  EXPECT_TRUE(shown) << shown_text.toStdString();
  EXPECT_EQ(echoed.str(),
            "qt.qpa.xcb: X server error: BadWindow\nCould not initialize capturing...\nafter\n");
}

}  // namespace
