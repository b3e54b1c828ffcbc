// The desktop program.
#include "app/ZentrovaApp.h"

int main(int argc, char** argv) {
  zentrova::app::CZentrovaApp app(argc, argv);
  // Exits with 2 when Start fails; otherwise with exec's result.
  if (!app.Start()) return 2;
  return app.exec();
}
