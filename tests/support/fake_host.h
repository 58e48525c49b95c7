// A host whose message boxes are answered from a script and remembered.
#pragma once

#include <deque>
#include <functional>
#include <string>
#include <vector>

#include "restore/host.h"

namespace arv::test {

struct TShownBox {
  std::string text, caption;
  TMsgIcon icon;
  TMsgButtons buttons;
};

class TFakeHost : public THost {
 public:
  void ProcessMessages() override { ++processed; }
  TMsgResult MessageDialog(const std::string& text, const std::string& caption, TMsgIcon icon,
                        TMsgButtons buttons) override {
    boxes.push_back({text, caption, icon, buttons});
    if (onBox) onBox(boxes.back());
    if (answers.empty()) return TMsgResult::Ok;
    auto a = answers.front();
    answers.pop_front();
    return a;
  }

  int processed = 0;
  std::vector<TShownBox> boxes;
  std::deque<TMsgResult> answers;  // Ok once the script runs out
  std::function<void(const TShownBox&)> onBox;
};

}  // namespace arv::test
