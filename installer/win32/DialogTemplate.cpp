#include "installer/win32/DialogTemplate.h"

#include "base/platform.h"

namespace arv::win32 {

// The layout is DLGTEMPLATE and DLGITEMTEMPLATE, each followed by its
// variable parts: WORD-aligned strings, every item starting on a DWORD.
TDialogTemplate::TDialogTemplate(DWORD style, const std::string& caption, short width, short height,
                                 WORD pointSize, const wchar_t* face) {
  Dword(style | DS_SETFONT);
  Dword(0);                        // extended style
  FWords.push_back(0);             // number of items, counted by Add
  for (short v : {short{0}, short{0}, width, height}) FWords.push_back(static_cast<WORD>(v));
  FWords.push_back(0);  // no menu
  FWords.push_back(0);  // the predefined dialog class
  String(platform::Wide(caption));
  FWords.push_back(pointSize);
  String(face);
}

void TDialogTemplate::Add(TControl control, const std::string& text, DWORD style, short x, short y, short width,
                          short height, WORD id) {
  Align();
  Dword(style | WS_CHILD | WS_VISIBLE);
  Dword(0);
  for (short v : {x, y, width, height}) FWords.push_back(static_cast<WORD>(v));
  FWords.push_back(id);
  FWords.push_back(0xFFFF);
  FWords.push_back(static_cast<WORD>(control));
  String(platform::Wide(text));
  FWords.push_back(0);  // no creation data
  ++FWords[4];          // cdit: after the two DWORDs of style
}

void TDialogTemplate::Align() {
  if (FWords.size() % 2) FWords.push_back(0);
}

void TDialogTemplate::String(const std::wstring& text) {
  FWords.insert(FWords.end(), text.begin(), text.end());
  FWords.push_back(0);
}

void TDialogTemplate::Dword(DWORD value) {
  FWords.push_back(LOWORD(value));
  FWords.push_back(HIWORD(value));
}

}  // namespace arv::win32
