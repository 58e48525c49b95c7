/*
 * Builds the windows' font from a list of families tried in order, with a sans-serif hint as the
 * last resort.
 */
#include "installer/qt/Fonts.h"

#include <QStringList>

namespace arv {

QFont SansFont(int pixelSize, bool bold, bool italic) {
  QFont font;
  font.setFamilies({QStringLiteral("Liberation Sans"), QStringLiteral("Arial"),
                    QStringLiteral("DejaVu Sans")});
  font.setStyleHint(QFont::SansSerif);
  font.setPixelSize(pixelSize);
  font.setBold(bold);
  font.setItalic(italic);
  return font;
}

}  // namespace arv
