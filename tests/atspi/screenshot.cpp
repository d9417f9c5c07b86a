// The whole screen of the display as the X server has it, saved as a PNG file: the picture of a
// window that another program shows (qev-sim's client window), kept for CI beside the transcript.
//   qev_screenshot FILE
#include <QGuiApplication>
#include <QPixmap>
#include <QScreen>

#include <cstdio>

int main(int argc, char** argv) {
  if (argc != 2) {
    std::fprintf(stderr, "usage: qev_screenshot FILE\n");
    return 2;
  }
  QGuiApplication application(argc, argv);
  QScreen* screen = QGuiApplication::primaryScreen();
  if (screen == nullptr) {
    std::fprintf(stderr, "qev_screenshot: no screen\n");
    return 1;
  }
  if (!screen->grabWindow(0).save(QString::fromLocal8Bit(argv[1]), "PNG")) {
    std::fprintf(stderr, "qev_screenshot: %s was not written\n", argv[1]);
    return 1;
  }
  return 0;
}
