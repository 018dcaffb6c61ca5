/*
 * Builds one QApplication on the first call, never deletes it, and returns it thereafter.
 */
#include "tests/app/app_support.h"

#include <QApplication>
#include <clocale>

#include "res/resource.h"

QApplication& test_application() {
  // QApplication keeps references to argc and argv, so they must outlive it.
  static int argc = 1;
  static char name[] = "test";
  static char* argv[] = {name, nullptr};
  static QApplication* application = [] {
    register_tavrin_resources();
    auto* created = new QApplication(argc, argv);
    std::setlocale(LC_NUMERIC, "C");  // QApplication took it from the environment
    return created;
  }();
  return *application;
}
