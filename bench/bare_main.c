/* The smallest Windows GUI program: the baseline for start-up timings. */
#include <windows.h>
int WINAPI WinMain(HINSTANCE a, HINSTANCE b, LPSTR c, int d) { return 0; }
