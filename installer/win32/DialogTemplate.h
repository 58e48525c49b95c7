// A dialog template built in memory, so that a dialog's texts come from the
// same place as every other window's and its layout sits beside its code.
#pragma once

#include <string>
#include <vector>

#include "installer/win32/Win32.h"

namespace arv::win32 {

class TDialogTemplate {
 public:
  // The predefined control classes a template names by number.
  enum class TControl : WORD { Button = 0x0080, Edit = 0x0081, Static = 0x0082, ListBox = 0x0083, ComboBox = 0x0085 };

  // A dialog of width x height dialog units in the given font.
  TDialogTemplate(DWORD style, const std::string& caption, short width, short height, WORD pointSize,
                  const wchar_t* face);

  // A control at x, y (dialog units), visible and a child of the dialog;
  // controls come in tab order.
  void Add(TControl control, const std::string& text, DWORD style, short x, short y, short width, short height,
           WORD id);

  const DLGTEMPLATE* Get() const { return reinterpret_cast<const DLGTEMPLATE*>(FWords.data()); }

 private:
  void Align();
  void String(const std::wstring& text);
  void Dword(DWORD value);

  std::vector<WORD> FWords;
};

}  // namespace arv::win32
