#include "session/pass_stages.h"

PassMaker ready_stages(PassStages stages) {
  auto made = std::make_shared<PassStages>(std::move(stages));
  return [made](const PassContext&) { return std::move(*made); };
}
