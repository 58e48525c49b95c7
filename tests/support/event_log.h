// Records every event a TBackupFile raises, one line each, in order.
#pragma once

#include <string>
#include <vector>

#include "restore/backup.h"

namespace arv::test {

struct TEventLog {
  std::vector<std::string> lines;
  std::vector<int> percents;  // every OnProgress, in order

  // The handlers hold a pointer to this log, so it must stay alive and in place while bf can raise
  // events. Assigning them replaces handlers set earlier; the flags passed by reference are read,
  // not changed.
  void Attach(TBackupFile& bf) {
    bf.OnProgress = [this](TObject*, std::string f, TPercentage p, bool& c) {
      percents.push_back(p);
      lines.push_back("progress " + std::to_string(p) + " " + f + (c ? "" : " stopped"));
    };
    bf.OnRestoreFile = [this](TObject*, std::string& f, std::int32_t, bool& d) {
      lines.push_back("restore-file " + f + (d ? "" : " skip"));
    };
    bf.OnFileRestored = [this](TObject*, std::string& f, std::unique_ptr<TFileStream>&) {
      lines.push_back("restored " + f);
    };
    bf.OnError = [this](TObject*, const std::int32_t e, std::string s) {
      lines.push_back("error " + std::to_string(e) + " " + s);
    };
  }
  // Compares whole lines: "restore-file a" does not match a recorded "restore-file a skip".
  bool Has(const std::string& line) const {
    for (auto& l : lines)
      if (l == line) return true;
    return false;
  }
};

}  // namespace arv::test
