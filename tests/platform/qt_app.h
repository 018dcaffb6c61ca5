// The one QApplication of a window test program (offscreen platform).
#pragma once

#include <QApplication>
#include <functional>

QApplication& test_app();
// Runs the application's events until the condition holds (or ~2 s pass).
bool process_until(const std::function<bool()>& condition, int timeout_ms = 2000);
