// The application object every test of the dialog program shares: one
// QApplication for the test program, made at first use with the program's
// resources registered.
#pragma once

class QApplication;

QApplication& test_application();
