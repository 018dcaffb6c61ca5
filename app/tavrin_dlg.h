// CTavrinDlg: the main dialog (template 102): the picture area and the
// buttons "OpenCamera", "OpenVideo", "grabCut", "STOP", "Marker deshake".
// Each run button carries out a whole run inside its handler. While a run
// is under way the run buttons and "grabCut" are disabled and a second run
// cannot start; STOP, Escape and the close box end the run cleanly first
// (its files closed, its windows kept) and then the dialog.
#pragma once

#include "platform/dialog.h"
#include "res/resource.h"
#include "stabilize/stabilization_run.h"

class RunHost;

class CTavrinDlg : public CDialogEx {
 public:
  enum { IDD = IDD_TAVRIN_DIALOG };
  explicit CTavrinDlg(CWnd* parent = nullptr);

  bool run_in_progress() const { return running_; }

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
  // The run guard: runs `run` with the dialog's host unless a run is under
  // way or the dialog is ending.
  void run_guarded(RunEnd (*run)(RunHost&));
  void enable_run_buttons(bool enable);

  bool running_ = false;
};
