// arv config: writes an installer configuration file (SETUPMN.ARV) or shows
// the text inside one.
#include <cstdio>
#include <memory>
#include <optional>
#include <string>

#include "command.h"
#include "terminal.h"
#include "config/unpack_stream.h"
#include "pack/config_writer.h"
#include "base/errors.h"
#include "base/platform.h"
#include "base/stream.h"
#include "base/text_encoding.h"

namespace arv::cli {

namespace {

struct TConfigOptions {
  std::string Output;
  std::string Show;
  std::string From;
  std::optional<std::string> App, Dir, Title, Bk;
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

std::string IniText(const TConfigOptions& o) { return arv::pack::SetupIniText({o.App, o.Dir, o.Title, o.Bk}); }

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
  // Windows-1252 as the file holds it, or UTF-8 that someone wrote by hand;
  // its "\r\n" line ends included.
  arv::platform::SetBinaryOutput();
  std::string shown =
      arv::Utf8OrWindows1252ToUtf8(std::string_view(reinterpret_cast<const char*>(bytes.data()), bytes.size()));
  if (!shown.empty() && std::fwrite(shown.data(), 1, shown.size(), stdout) != shown.size())
    throw arv::EBackupError("cannot write to standard output");
}

void WriteConfig(const std::string& path, const std::string& text) {
  auto stored = arv::pack::ConfigFileText(text);
  if (!stored.Exact)
    Say("warning: characters that Windows-1252 cannot hold are stored as \"?\"");
  arv::pack::WriteConfigFile(path, stored.Bytes);
}

// A line break inside a value would end its INI line and start another.
std::string NoLineBreak(const std::string& value) {
  return value.find_first_of("\r\n") == std::string::npos ? std::string() : "a value must not contain a line break";
}

}  // namespace

void AddConfigCommand(CLI::App& app, int& status) {
  auto o = std::make_shared<TConfigOptions>();
  CLI::App* c =
      app.add_subcommand("config", "Write an installer configuration file (SETUPMN.ARV), or show the text inside one.");
  CLI::Option_group* action = c->add_option_group("action", "what to do: write one file or show one");
  auto* output = action->add_option("-o,--output", o->Output, "configuration file to write");
  auto* show = action->add_option("--show", o->Show, "configuration file whose text to print");
  action->require_option(1);
  auto* from = c->add_option("--from", o->From, "INI file whose text to store (UTF-8 is stored as Windows-1252, the file's code page)");
  auto* FApp = c->add_option("--app", o->App, "name of the application being installed")->check(NoLineBreak);
  auto* dir = c->add_option("--dir", o->Dir, "proposed target directory")->check(NoLineBreak);
  auto* title = c->add_option("--title", o->Title, "window title")->check(NoLineBreak);
  auto* bk = c->add_option("--bk", o->Bk, "background: Grad, Bmp or none")->check(CLI::IsMember({"Grad", "Bmp", "none"}));
  show->excludes(from, FApp, dir, title, bk);
  from->excludes(FApp, dir, title, bk);
  from->needs(output);
  c->callback([o, from, &status] {
    status = Guarded([&] {
      if (!o->Show.empty())
        Show(o->Show);
      else
        WriteConfig(o->Output, from->count() ? ReadWholeFile(o->From) : IniText(*o));
      return kExitOk;
    });
  });
}

}  // namespace arv::cli
