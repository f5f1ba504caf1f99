/* A plug-in library for the tests. Its parameter text says what to do:
 *   echo                 hand the variables back unchanged
 *   append NAME VALUE    add one variable (plain items only)
 *   fail                 first call answers -1
 *   empty                answer an empty text
 *   progress             report 50% "Halfway"; add ANSWER = the callback's answer
 *   hang                 report until the callback says stop, then answer -1
 *   unterminated         fill the whole second-call buffer without a zero
 *   reserved             write through the reserved address, then echo
 */
#include <stdint.h>
#include <string.h>

#ifdef _WIN32
#include <windows.h>
#define PLUGIN_CALL __stdcall
#define PLUGIN_EXPORT __declspec(dllexport)
static void pause_briefly(void) { Sleep(10); }
#else
#include <time.h>
#define PLUGIN_CALL
#define PLUGIN_EXPORT __attribute__((visibility("default")))
static void pause_briefly(void) {
  struct timespec t = {0, 10000000};
  nanosleep(&t, 0);
}
#endif

typedef int32_t(PLUGIN_CALL* Progress)(int32_t position, const char* text);

static int starts_with(const char* text, const char* word) { return strncmp(text, word, strlen(word)) == 0; }

/* The answer of a call: written into buffer when there is one; its length. */
static int32_t answer(char* buffer, const char* first, const char* second) {
  size_t n1 = strlen(first), n2 = second ? strlen(second) : 0;
  if (buffer) {
    memcpy(buffer, first, n1);
    if (second) memcpy(buffer + n1, second, n2);
    buffer[n1 + n2] = '\0';
  }
  return (int32_t)(n1 + n2);
}

PLUGIN_EXPORT int32_t PLUGIN_CALL RunTimeExecute(void* window, const char* variables, const char* parameters,
                                                 Progress progress, int32_t* reserved, char* buffer) {
  static char extra[512];
  (void)window;
  if (starts_with(parameters, "fail")) return -1;
  if (starts_with(parameters, "empty")) return answer(buffer, "", 0);
  if (starts_with(parameters, "hang")) {
    while (progress(1, "$KEZU$")) pause_briefly();
    return -1;
  }
  if (starts_with(parameters, "unterminated")) {
    if (buffer) memcpy(buffer, "X,YZ!", 5); /* the engine gave 4 + 1 bytes */
    return 4;
  }
  if (starts_with(parameters, "reserved")) *reserved = 77;
  if (starts_with(parameters, "progress")) {
    const int32_t go_on = progress(50, "Halfway");
    strcpy(extra, go_on ? ",ANSWER,1" : ",ANSWER,0");
    return answer(buffer, variables, extra);
  }
  if (starts_with(parameters, "append ")) {
    const char* name = parameters + 7;
    const char* blank = strchr(name, ' ');
    if (!blank || strlen(parameters) > sizeof extra - 3) return -1;
    extra[0] = ',';
    memcpy(extra + 1, name, (size_t)(blank - name));
    extra[1 + (blank - name)] = ',';
    strcpy(extra + 2 + (blank - name), blank + 1);
    return answer(buffer, variables, extra);
  }
  return answer(buffer, variables, 0);
}
