/*
 * Queues each notice while keeping; otherwise swallows a notice only when it equals the queue's
 * front.
 */
#include "session/host/pass_notices.h"

std::string PassNotices::take_notice() {
  std::string notice = inner_->take_notice();
  if (notice.empty()) return notice;
  if (keeping_) {
    said_->push_back(notice);
    return notice;
  }
  if (!said_->empty() && said_->front() == notice) {
    said_->pop_front();
    return {};
  }
  return notice;
}
