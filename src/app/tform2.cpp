#include "app/tform2.h"

#include <QFontInfo>
#include <QLabel>
#include <QPainter>
#include <QPainterPath>
#include <QPushButton>
#include <string_view>

#include "places/version.h"

namespace lumetra {

// The About box and --version, the package and the manual page tell one version.
static_assert(std::string_view(VersionText) == std::string_view(kVersion));

namespace {
constexpr int kWidth = 283;
constexpr int kHeight = 196;
constexpr int kTitlePixelSize = 19;  // 14 pt at 96 dpi
// The title in bold. Tahoma's bold file has no bold outlines for this size (only bitmaps of
// the small sizes), so the regular outlines are drawn widened by a thin stroke of their own.
class BoldTitle : public QLabel {
 public:
  using QLabel::QLabel;

 protected:
  void paintEvent(QPaintEvent* e) override {
    if (QFontInfo(font()).family() != QLatin1String("Tahoma")) return QLabel::paintEvent(e);
    QPainter p(this);
    p.setRenderHint(QPainter::Antialiasing);
    const QFontMetricsF fm(font());
    QPainterPath path;
    path.addText((width() - fm.horizontalAdvance(text())) / 2, fm.ascent(), font(), text());
    const QColor ink = palette().color(QPalette::WindowText);
    p.setPen(QPen(ink, font().pixelSize() / 16.0));
    p.setBrush(ink);
    p.drawPath(path);
  }
};

}  // namespace

TForm2::TForm2(QWidget* parent) : QDialog(parent) {
  setObjectName(QStringLiteral("Form2"));
  setWindowTitle(QStringLiteral("About lumetra"));
  setFixedSize(kWidth, kHeight);
  setWindowFlags(Qt::Dialog | Qt::MSWindowsFixedSizeDialogHint | Qt::WindowTitleHint |
                 Qt::WindowCloseButtonHint);

  Label1 = new BoldTitle(QStringLiteral("Lumetra"), this);
  Label1->setObjectName(QStringLiteral("Label1"));
  QFont title = font();
  title.setPixelSize(kTitlePixelSize);
  title.setBold(true);
  Label1->setFont(title);
  Label1->setAlignment(Qt::AlignHCenter | Qt::AlignTop);
  Label1->setGeometry(24, 24, kWidth - 2 * 24, QFontMetrics(title).height());

  Label2 = new QLabel(QStringLiteral("Ver"), this);
  Label2->setObjectName(QStringLiteral("Label2"));
  Label2->move(96, 53);

  OkButton = new QPushButton(QStringLiteral("OK"), this);
  OkButton->setObjectName(QStringLiteral("OkButton"));
  OkButton->setGeometry(192, 152, 75, 25);
  OkButton->setDefault(true);
  connect(OkButton, &QPushButton::clicked, this, &QDialog::accept);

  FormCreate();
}

void TForm2::FormCreate() {
  // Once, at creation: showing the box again must not repeat the version.
  Label2->setText(Label2->text() + QString::fromLatin1(VersionText));
  Label2->adjustSize();
}

}  // namespace lumetra
