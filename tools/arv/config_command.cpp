// arv config: writes an installer configuration file (SETUPMN.ARV) or shows
// the text inside one.
#include <CLI/CLI.hpp>

#include <cstdio>
#include <optional>
#include <string>

#include "command.h"
#include "config/unpack_stream.h"
#include "pack/config_writer.h"
#include "base/errors.h"
#include "base/stream.h"

namespace {

struct TConfigOptions {
  std::string output;
  std::string show;
  std::string from;
  std::optional<std::string> app, dir, title, bk;
};

using arv::setup::kMaxConfigText;

// A failure met while reading path, with the path in front; the open's own
// failures name the file already.
arv::EBackupError About(const std::string& path, const std::string& what) { return arv::EBackupError(path + ": " + what); }

// The text of --from, which the installer must be able to load again.
std::string ReadWholeFile(const std::string& path) {
  arv::TFileStream file(path, arv::TFileMode::OpenRead);
  std::string text;
  char chunk[4096];
  try {
    while (std::size_t got = file.Read(chunk, sizeof chunk)) {
      text.append(chunk, got);
      if (text.size() > kMaxConfigText)
        throw About(path, "more than " + std::to_string(kMaxConfigText) +
                              " bytes of text; the installer loads no larger configuration");
    }
  } catch (const arv::EReadError& e) {
    throw About(path, e.what());
  }
  return text;
}

std::string IniText(const TConfigOptions& o) { return arv::pack::SetupIniText({o.app, o.dir, o.title, o.bk}); }

void Show(const std::string& path) {
  arv::TFileStream source(path, arv::TFileMode::OpenRead);
  arv::TMemoryStream text;
  try {
    arv::setup::UnpackStream(source, text);
  } catch (const arv::setup::EConfigTooLarge& e) {
    throw About(path, std::string(e.what()) + " (the text inflates to more than " + std::to_string(kMaxConfigText) +
                          " bytes, more than the installer loads)");
  } catch (const arv::EBackupError& e) {
    throw About(path, e.what());
  }
  const auto& bytes = text.Bytes();
  if (!bytes.empty() && std::fwrite(bytes.data(), 1, bytes.size(), stdout) != bytes.size())
    throw arv::EBackupError("cannot write to standard output");
}

// A line break inside a value would end its INI line and start another.
std::string NoLineBreak(const std::string& value) {
  return value.find_first_of("\r\n") == std::string::npos ? std::string() : "a value must not contain a line break";
}

int ConfigCommand(int argc, char** argv) {
  CLI::App app{"Write an installer configuration file (SETUPMN.ARV), or show the text inside one.", "arv config"};
  TConfigOptions o;
  auto* output = app.add_option("-o,--output", o.output, "configuration file to write");
  auto* show = app.add_option("--show", o.show, "configuration file whose text to print");
  auto* from = app.add_option("--from", o.from, "INI file whose text to store as it stands");
  auto* opt_app = app.add_option("--app", o.app, "name of the application being installed")->check(NoLineBreak);
  auto* opt_dir = app.add_option("--dir", o.dir, "proposed target directory")->check(NoLineBreak);
  auto* opt_title = app.add_option("--title", o.title, "window title")->check(NoLineBreak);
  auto* opt_bk = app.add_option("--bk", o.bk, "background: Grad, Bmp or none")
                     ->check(CLI::IsMember({"Grad", "Bmp", "none"}));
  output->excludes(show);
  show->excludes(from, opt_app, opt_dir, opt_title, opt_bk);
  from->excludes(opt_app, opt_dir, opt_title, opt_bk);
  from->needs(output);
  try {
    app.parse(argc, argv);
    if (!output->count() && !show->count()) throw CLI::RequiredError("-o or --show");
  } catch (const CLI::ParseError& e) {
    int rc = app.exit(e);
    return rc == 0 ? arv::cli::kExitOk : arv::cli::kExitFailure;
  }
  try {
    if (show->count())
      Show(o.show);
    else
      arv::pack::WriteConfigFile(o.output, from->count() ? ReadWholeFile(o.from) : IniText(o));
  } catch (const std::exception& e) {
    std::fprintf(stderr, "arv config: %s\n", e.what());
    return arv::cli::kExitFailure;
  }
  return arv::cli::kExitOk;
}

}  // namespace

ARV_COMMAND("config", "write or show an installer configuration file", ConfigCommand);
