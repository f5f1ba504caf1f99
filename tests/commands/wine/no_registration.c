/* A library without self-registration entry points. */
__declspec(dllexport) int ZxNothingHere(void) { return 0; }
