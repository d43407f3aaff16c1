// lod-viewer: the program entry. The application is a static object, made before main runs.
#include "app/application.h"

namespace {
Application application(&Direct3DCreate9);
}

int main() { return RunApplication(application, GetModuleHandleA(nullptr), "", SW_SHOWNORMAL); }
