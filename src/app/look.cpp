#include "app/look.h"

#include <QApplication>
#include <QFile>
#include <QFont>
#include <QFontDatabase>
#include <QFontInfo>
#include <QPalette>
#include <QStyleFactory>

namespace lumetra {

namespace {

QString LoadTahoma() {
  if (!QFile::exists(kTahomaPath)) return {};
  const int id = QFontDatabase::addApplicationFont(kTahomaPath);
  if (id < 0) return {};
  if (QFile::exists(kTahomaBoldPath)) QFontDatabase::addApplicationFont(kTahomaBoldPath);
  const QStringList families = QFontDatabase::applicationFontFamilies(id);
  return families.isEmpty() ? QString() : families.first();
}

// The desktop colours of the system the window was designed on, so that the window looks
// the same whatever theme the machine runs.
QPalette DesignPalette() {
  const QColor face(0xF0, 0xF0, 0xF0);
  QPalette p(Qt::black, face);
  p.setColor(QPalette::Window, face);
  p.setColor(QPalette::Button, face);
  p.setColor(QPalette::Base, Qt::white);
  p.setColor(QPalette::AlternateBase, QColor(0xF7, 0xF7, 0xF7));
  p.setColor(QPalette::WindowText, Qt::black);
  p.setColor(QPalette::ButtonText, Qt::black);
  p.setColor(QPalette::Text, Qt::black);
  p.setColor(QPalette::Highlight, QColor(0x00, 0x78, 0xD7));
  p.setColor(QPalette::HighlightedText, Qt::white);
  p.setColor(QPalette::Light, Qt::white);
  p.setColor(QPalette::Midlight, QColor(0xE3, 0xE3, 0xE3));
  p.setColor(QPalette::Mid, QColor(0xA0, 0xA0, 0xA0));
  p.setColor(QPalette::Dark, QColor(0xA0, 0xA0, 0xA0));
  p.setColor(QPalette::Shadow, QColor(0x69, 0x69, 0x69));
  p.setColor(QPalette::ToolTipBase, QColor(0xFF, 0xFF, 0xE1));
  p.setColor(QPalette::ToolTipText, Qt::black);
  const QColor grey(0x6D, 0x6D, 0x6D);
  p.setColor(QPalette::Disabled, QPalette::WindowText, grey);
  p.setColor(QPalette::Disabled, QPalette::ButtonText, grey);
  p.setColor(QPalette::Disabled, QPalette::Text, grey);
  return p;
}

}  // namespace

QString ApplyLook(QApplication& app) {
  if (QStyle* fusion = QStyleFactory::create("Fusion")) app.setStyle(fusion);
  app.setPalette(DesignPalette());
  QString family = LoadTahoma();
  QFont font;
  if (family.isEmpty()) {
    font = QFont(QStringLiteral("Sans Serif"));
    font.setStyleHint(QFont::SansSerif);
  } else {
    font = QFont(family);
  }
  font.setPixelSize(kFontPixelSize);
  app.setFont(font);
  // Group boxes as the layout expects them: the frame's top edge runs through the middle of
  // the caption, half a line below the box's top, with or without a caption.
  app.setStyleSheet(
      QStringLiteral("QGroupBox { border: 1px solid #DCDCDC; margin-top: 6px; }"
                     "QGroupBox::title { subcontrol-origin: margin; subcontrol-position: top left;"
                     " left: 7px; padding: 0px 1px; }"));
  return QFontInfo(font).family();
}

}  // namespace lumetra
