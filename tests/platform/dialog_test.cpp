// The template dialog: dialog units, look-up by id in template order, the
// message map, the window menu, Escape and the close box, Enter and Space on
// the focused button.
#include "platform/dialog.h"

#include <gtest/gtest.h>

#include <QAction>
#include <QApplication>
#include <QKeyEvent>
#include <QLabel>
#include <QPushButton>
#include <QTest>
#include <QTimer>
#include <functional>
#include <vector>

#include "platform/dialog_units.h"
#include "platform/picture_area.h"
#include "platform/resources.h"
#include "tests/platform/qt_app.h"

namespace {

// Example: 551 * 6 / 4 = 826.5 gives 827, and -1 * 6 / 4 = -1.5 gives -2, so negative halves move
// down, not up.
TEST(DialogUnits, ConvertAsWindowsDoes) {
  // MulDiv rounding: halves away from zero.
  struct Case {
    int units, base, divisor, pixels;
  } cases[] = {
      {551, 6, 4, 827}, {281, 13, 8, 457}, {4, 6, 4, 6},    {1, 6, 4, 2},
      {1, 7, 4, 2},     {3, 7, 4, 5},      {0, 7, 4, 0},    {-1, 6, 4, -2},
      {-3, 7, 4, -5},   {8, 14, 8, 14},    {14, 14, 8, 25},
  };
  for (const Case& c : cases)
    EXPECT_EQ(dialog_units_to_pixels(c.units, c.base, c.divisor), c.pixels)
        << c.units << " * " << c.base << " / " << c.divisor;
  // Width and height are converted by themselves, not as the difference of converted edges: 331 *
  // 6 / 4 = 496.5 gives 497, whereas the right edge, 426 * 6 / 4 = 639, less 143 would give 496.
  EXPECT_EQ(dialog_rect_to_pixels(QRect(95, 25, 331, 222), QSize(6, 13)), QRect(143, 41, 497, 361));
}

// Font metrics need the application object, so test_app() comes first. Nine points at 96 dpi are 9
// * 96 / 72 = 12 pixels.
TEST(DialogUnits, BaseUnitsOfTheDialogFont) {
  test_app();
  const QFont font = dialog_font("MS Shell Dlg", 9);
  EXPECT_EQ(font.pixelSize(), 12);
  EXPECT_EQ(QFontInfo(font).family(), QStringLiteral("Liberation Sans"));
  const QFontMetrics metrics(font);
  const QSize base = dialog_base_units(font);
  // Average of the 52 letters, rounded; the full height.
  const int letters = metrics.horizontalAdvance(
      QStringLiteral("ABCDEFGHIJKLMNOPQRSTUVWXYZabcdefghijklmnopqrstuvwxyz"));
  // Rounding the average moves it by at most half a pixel, which over 52 letters adds up to 26;
  // the other 2 are slack.
  EXPECT_LE(std::abs(base.width() * 52 - letters), 26 + 2);
  EXPECT_EQ(base.height(), metrics.ascent() + metrics.descent());
}

constexpr int kTestDialog = 9000;

// Id 1000 is used twice on purpose, with the picture area ahead of the button. The look-up tests
// depend on that order, so new controls must not be put between or before them carelessly.
void register_test_dialog() {
  add_dialog_template(
      {kTestDialog,
       "Test dialog",
       0,
       0,
       200,
       100,
       WS_POPUP | WS_CAPTION | WS_SYSMENU | WS_THICKFRAME | WS_MINIMIZEBOX,
       0,
       "MS Shell Dlg",
       9,
       {
           {ControlKind::kBlackRect, 1000, "", 5, 5, 60, 40, WS_CHILD | WS_VISIBLE | SS_BLACKRECT},
           {ControlKind::kPushButton, 1000, "Same id", 100, 5, 50, 14,
            WS_CHILD | WS_VISIBLE | WS_TABSTOP},
           {ControlKind::kPushButton, 1001, "Other", 100, 30, 50, 14,
            WS_CHILD | WS_VISIBLE | WS_TABSTOP},
           {ControlKind::kStaticText, IDC_STATIC, "Label", 5, 60, 60, 8, WS_CHILD | WS_VISIBLE},
       }});
}

// Records what the message map delivers. Both overrides count first and then call the base class,
// whose handling still has to run for the dialog to close, minimise or restore.
class TestDialog : public CDialogEx {
 public:
  TestDialog() : CDialogEx(kTestDialog) {}
  int clicks_1000 = 0, clicks_1001 = 0, cancels = 0;
  std::vector<UINT> sys_commands;

  static const MessageMap messageMap;
  // Dispatch starts from the map returned here, so without this override the handlers of this
  // class would not be found.
  const MessageMap* GetMessageMap() const override { return &messageMap; }

  void OnClicked1000() { ++clicks_1000; }
  void OnClicked1001() { ++clicks_1001; }
  void OnSysCommand(UINT id, LPARAM lparam) {
    sys_commands.push_back(id);
    CDialogEx::OnSysCommand(id, lparam);
  }

 protected:
  void OnCancel() override {
    ++cancels;
    CDialogEx::OnCancel();
  }
};

// The link to the base map lets messages not listed here go on to the base entries; IDCANCEL
// depends on it.
const MessageMap TestDialog::messageMap{&CDialogEx::messageMap,
                                        {
                                            ON_BN_CLICKED(1000, &TestDialog::OnClicked1000),
                                            ON_BN_CLICKED(1001, &TestDialog::OnClicked1001),
                                            ON_WM_SYSCOMMAND(&TestDialog::OnSysCommand),
                                        }};

// Gives each test its own exposed dialog. The member is constructed before SetUp runs, so the
// template has to be registered by the time of Create(), not of construction.
class DialogTest : public ::testing::Test {
 protected:
  void SetUp() override {
    test_app();
    register_test_dialog();
    ASSERT_TRUE(dialog.Create());
    ASSERT_TRUE(QTest::qWaitForWindowExposed(dialog.widget()));
  }
  // The click goes to the top-level window at the centre of the control, not to the control
  // itself. Qt then picks the receiver as for a real mouse, which is what makes the disabled
  // button and picture area checks meaningful.
  void click(CWnd* control) {
    QWidget* w = control->widget();
    QTest::mouseClick(w->window()->windowHandle(), Qt::LeftButton, Qt::NoModifier,
                      w->mapTo(w->window(), w->rect().center()));
  }
  TestDialog dialog;
};

TEST_F(DialogTest, ControlsArePlacedInDialogUnitsAndFoundInTemplateOrder) {
  const QSize base = dialog_base_units(dialog.widget()->font());
  EXPECT_EQ(dialog.widget()->size(), dialog_rect_to_pixels(QRect(0, 0, 200, 100), base).size());

  // The picture area comes first in the template, so a look-up by 1000 finds
  // it, not the button of the same id.
  CWnd* first = dialog.GetDlgItem(1000);
  ASSERT_NE(first, nullptr);
  EXPECT_NE(qobject_cast<PictureArea*>(first->widget()), nullptr);
  EXPECT_EQ(first->widget()->geometry(), dialog_rect_to_pixels(QRect(5, 5, 60, 40), base));
  // The plural look-up returns every control with the id, in template order, and is the way to get
  // at the button hidden behind the picture area.
  const std::vector<CWnd*> both = dialog.GetDlgItems(1000);
  ASSERT_EQ(both.size(), 2u);
  EXPECT_EQ(both[0], first);
  auto* button = qobject_cast<QPushButton*>(both[1]->widget());
  ASSERT_NE(button, nullptr);
  EXPECT_EQ(button->text(), QStringLiteral("Same id"));
  EXPECT_FALSE(button->isDefault());
  EXPECT_FALSE(button->autoDefault());
  EXPECT_NE(qobject_cast<QLabel*>(dialog.GetDlgItem(IDC_STATIC)->widget()), nullptr);
  EXPECT_EQ(dialog.GetDlgItem(1234), nullptr);
  // The first control with a tab stop has the focus.
  EXPECT_TRUE(button->hasFocus());
}

TEST_F(DialogTest, ClicksReachTheirHandlersThroughTheMessageMap) {
  // Index 1 is the button; index 0 is the picture area.
  click(dialog.GetDlgItems(1000)[1]);
  click(dialog.GetDlgItem(1001));
  click(dialog.GetDlgItem(1001));
  // The picture area shares the id but sends nothing.
  click(dialog.GetDlgItem(1000));
  EXPECT_EQ(dialog.clicks_1000, 1);
  EXPECT_EQ(dialog.clicks_1001, 2);
  // A disabled button sends nothing.
  dialog.GetDlgItem(1001)->widget()->setEnabled(false);
  click(dialog.GetDlgItem(1001));
  EXPECT_EQ(dialog.clicks_1001, 2);
  // A command no map lists goes nowhere; IDCANCEL reaches the derived
  // OnCancel through the base class's entry.
  dialog.SendMessage(WM_COMMAND, MAKEWPARAM(1999, BN_CLICKED));
  EXPECT_FALSE(dialog.end_requested());
  dialog.SendMessage(WM_COMMAND, MAKEWPARAM(IDCANCEL, BN_CLICKED));
  EXPECT_EQ(dialog.cancels, 1);
  EXPECT_TRUE(dialog.end_requested());
}

// Each route must cancel exactly once. The close box first arrives as the system command SC_CLOSE,
// which the base handler turns into a cancel; a second dialog keeps its counts apart from those of
// Escape.
TEST_F(DialogTest, EscapeAndTheCloseBoxSendCancel) {
  QTest::keyClick(dialog.widget()->windowHandle(), Qt::Key_Escape);
  EXPECT_EQ(dialog.cancels, 1);
  TestDialog second;
  ASSERT_TRUE(second.Create());
  second.widget()->close();
  EXPECT_EQ(second.sys_commands, std::vector<UINT>{SC_CLOSE});
  EXPECT_EQ(second.cancels, 1);
  EXPECT_FALSE(second.widget()->isVisible());
}

// Enter (Return, or Enter on the keypad) presses the focused button, as
// Space does, once per press: a repeat of a held Enter presses nothing.
TEST_F(DialogTest, EnterPressesTheFocusedButtonOncePerPressAsSpaceDoes) {
  QWidget* other = dialog.GetDlgItem(1001)->widget();
  other->setFocus(Qt::TabFocusReason);
  ASSERT_TRUE(other->hasFocus());
  const auto press = [&](Qt::Key key, Qt::KeyboardModifiers modifiers, bool repeat = false,
                         unsigned long time = 0) {
    QKeyEvent event(QEvent::KeyPress, key, modifiers, QString(), repeat);
    event.setTimestamp(time);
    QApplication::sendEvent(other, &event);
  };
  const auto release = [&](Qt::Key key, unsigned long time) {
    QKeyEvent event(QEvent::KeyRelease, key, Qt::NoModifier);
    event.setTimestamp(time);
    QApplication::sendEvent(other, &event);
  };
  struct Case {
    const char* what;
    std::function<void()> keys;
    int clicks;
  };
  const std::vector<Case> cases = {
      {"Return", [&] { QTest::keyClick(other, Qt::Key_Return); }, 1},
      {"keypad Enter", [&] { QTest::keyClick(other, Qt::Key_Enter, Qt::KeypadModifier); }, 1},
      {"Space", [&] { QTest::keyClick(other, Qt::Key_Space); }, 1},
      {"Shift+Return", [&] { QTest::keyClick(other, Qt::Key_Return, Qt::ShiftModifier); }, 0},
      {"a repeat Qt flags", [&] { press(Qt::Key_Return, Qt::NoModifier, true); }, 0},
      // A held key's repeat: a release and a press at one time.
      {"a repeat by its time",
       [&] {
         release(Qt::Key_Return, 5000);
         press(Qt::Key_Return, Qt::NoModifier, false, 5000);
       },
       0},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.what);
    const int before = dialog.clicks_1001;
    c.keys();
    EXPECT_EQ(dialog.clicks_1001 - before, c.clicks);
  }
  EXPECT_EQ(dialog.clicks_1000, 0);
  EXPECT_EQ(dialog.cancels, 0);
  // Escape still cancels.
  QTest::keyClick(other, Qt::Key_Escape);
  EXPECT_EQ(dialog.cancels, 1);
}

// FALSE asks for the menu to edit, while TRUE restores the standard one and returns null. The
// pointer from the first call is still used after the reset.
TEST_F(DialogTest, WindowMenuListsTheStandardCommandsAndWhatIsAppended) {
  CMenu* menu = dialog.GetSystemMenu(FALSE);
  ASSERT_NE(menu, nullptr);
  menu->AppendMenu(MF_SEPARATOR);
  menu->AppendMenu(MF_STRING, 0x10, "关于 Test(&A)...");
  const QList<QAction*> actions = menu->menu()->actions();
  ASSERT_GE(actions.size(), 3);
  EXPECT_TRUE(actions[actions.size() - 2]->isSeparator());
  EXPECT_EQ(actions.back()->text(), QStringLiteral("关于 Test(&A)..."));

  // A right click opens it; choosing an item sends its id.
  QWidget* w = dialog.widget();
  // Five pixels in from the bottom left corner is bare dialog, clear of the controls, so the click
  // reaches the dialog itself.
  QTest::mouseClick(w->windowHandle(), Qt::RightButton, Qt::NoModifier, QPoint(5, w->height() - 5));
  EXPECT_TRUE(process_until([&] { return menu->menu()->isVisible(); }));
  actions.back()->trigger();
  // This has to be checked before minimising, since that command would be recorded as well.
  EXPECT_EQ(dialog.sys_commands, std::vector<UINT>{0x10});
  // The standard commands work: minimise, then restore.
  for (QAction* a : actions)
    if (a->data().toUInt() == SC_MINIMIZE) a->trigger();
  EXPECT_TRUE(dialog.IsIconic());
  dialog.SendMessage(WM_SYSCOMMAND, SC_RESTORE);
  EXPECT_FALSE(dialog.IsIconic());
  // Reverting leaves only the standard commands.
  EXPECT_EQ(dialog.GetSystemMenu(TRUE), nullptr);
  // The action list is fetched afresh because the earlier copy still names the appended items.
  EXPECT_EQ(menu->menu()->actions().back()->data().toUInt(), SC_CLOSE);
}

// DoModal blocks, so the timers are set beforehand and fire inside its own event loop. Without
// EndDialog there is no result to hand back, and a destroyed window yields -1, as does a missing
// template.
TEST_F(DialogTest, DoModalEndsWithTheResultOfEndDialog) {
  TestDialog modal;
  QTimer::singleShot(50, [&] { modal.EndDialog(IDOK); });
  EXPECT_EQ(modal.DoModal(), IDOK);
  EXPECT_FALSE(modal.IsWindow());
  // A window destroyed from a handler ends the loop too.
  TestDialog destroyed;
  QTimer::singleShot(50, [&] { destroyed.DestroyWindow(); });
  EXPECT_EQ(destroyed.DoModal(), -1);
  EXPECT_FALSE(destroyed.IsWindow());
  EXPECT_EQ(CDialogEx(4242).DoModal(), -1);  // no such template
}

}  // namespace
