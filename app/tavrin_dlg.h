// CTavrinDlg: the main dialog (template 102): the picture area and the
// buttons "OpenCamera", "OpenVideo", "grabCut", "STOP", "Marker deshake".
// Each run button starts a run, which the dialog then steps from its event
// loop (app/run_driver.h). While a run is under way the run buttons and
// "grabCut" are disabled and a second run cannot start; STOP, Escape and the
// close box end the run cleanly first (its files closed, its windows kept)
// and then the dialog.
#pragma once

#include <QPointer>
#include <memory>

#include "app/run_driver.h"
#include "platform/dialog.h"
#include "res/resource.h"

class CTavrinDlg : public CDialogEx {
 public:
  enum { IDD = IDD_TAVRIN_DIALOG };
  explicit CTavrinDlg(CWnd* parent = nullptr);
  ~CTavrinDlg() override;

  bool run_in_progress() const { return run_ && run_->running(); }

  static const MessageMap messageMap;
  const MessageMap* GetMessageMap() const override { return &messageMap; }

 protected:
  BOOL OnInitDialog() override;
  void OnSysCommand(UINT nID, LPARAM lParam);
  void OnPaint();
  HCURSOR OnQueryDragIcon();

  void OnBnClickedOpenCamera();
  void OnBnClickedStop();
  void OnBnClickedOpenVideo();
  void OnBnClickedGrabCut();
  void OnBnClickedMarkerDeshake();

  HICON m_hAppIcon;

 private:
  // The run guard: starts a run of this kind unless one is under way or
  // the dialog is ending.
  void start_run(RunKind kind);
  void enable_run_buttons(bool enable);

  std::unique_ptr<RunDriver> run_;  // the last run, kept until the next
  // The button that had the focus as the run started: the run disables it,
  // which moves the focus on, and it takes the focus back at the end.
  QPointer<QWidget> focus_before_run_;
};
