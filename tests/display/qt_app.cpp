// The QApplication of the display tests, as a test environment.
#include "tests/display/qt_app.h"

#include <gtest/gtest.h>

#include <memory>

namespace {

std::unique_ptr<QApplication> application;

class QtEnvironment : public ::testing::Environment {
 public:
  void SetUp() override { test_app(); }
  void TearDown() override { application.reset(); }
};

// Registered during static initialization, before the tests run; gtest takes ownership of the
// object and deletes it.
const auto* const environment = ::testing::AddGlobalTestEnvironment(new QtEnvironment);

}  // namespace

QApplication& test_app() {
  // QApplication keeps references to argc and argv, so they must live as long as it does.
  static int argc = 1;
  static char name[] = "test_display";
  static char* argv[] = {name, nullptr};
  if (!application) application = std::make_unique<QApplication>(argc, argv);
  return *application;
}
