// The About box: the program's title and version.
#pragma once

#include <QDialog>

class QLabel;
class QPushButton;

namespace lumetra {

inline constexpr const char* VersionText = "2.1.0";

class TForm2 : public QDialog {
  Q_OBJECT

 public:
  explicit TForm2(QWidget* parent = nullptr);

  QLabel* Label1;
  QLabel* Label2;
  QPushButton* OkButton;

 private:
  void FormCreate();
};

}  // namespace lumetra
