// Runs one script in a fresh JavaScriptCore context, the engine of the host's
// web view, without the web view: a cold engine as the page meets it at
// start-up. The script gets print(...values), now() (a monotonic clock in
// milliseconds) and threadCpuNow() (this thread's processor time in
// milliseconds, which other processes on a busy machine do not inflate).
// JavaScriptCore reads its options from JSC_* variables, e.g.
// JSC_useSamplingProfiler=1 JSC_samplingProfilerPath=DIR for a profile.
// Usage: jsc-run SCRIPT
#include <JavaScriptCore/JavaScript.h>

#include <ctime>
#include <fstream>
#include <iostream>
#include <sstream>
#include <string>

namespace {

std::string toString(JSContextRef context, JSValueRef value) {
  JSStringRef text = JSValueToStringCopy(context, value, nullptr);
  if (text == nullptr) return "?";
  std::string out(JSStringGetMaximumUTF8CStringSize(text), '\0');
  out.resize(JSStringGetUTF8CString(text, out.data(), out.size()) - 1);
  JSStringRelease(text);
  return out;
}

double milliseconds(clockid_t clock) {
  timespec now{};
  clock_gettime(clock, &now);
  return static_cast<double>(now.tv_sec) * 1e3 + static_cast<double>(now.tv_nsec) / 1e6;
}

JSValueRef print(JSContextRef context, JSObjectRef, JSObjectRef, size_t count, const JSValueRef values[], JSValueRef*) {
  for (size_t i = 0; i < count; i++) std::cout << (i > 0 ? " " : "") << toString(context, values[i]);
  std::cout << std::endl;
  return JSValueMakeUndefined(context);
}

JSValueRef now(JSContextRef context, JSObjectRef, JSObjectRef, size_t, const JSValueRef[], JSValueRef*) {
  return JSValueMakeNumber(context, milliseconds(CLOCK_MONOTONIC));
}

JSValueRef threadCpuNow(JSContextRef context, JSObjectRef, JSObjectRef, size_t, const JSValueRef[], JSValueRef*) {
  return JSValueMakeNumber(context, milliseconds(CLOCK_THREAD_CPUTIME_ID));
}

void define(JSGlobalContextRef context, const char* name, JSObjectCallAsFunctionCallback callback) {
  JSStringRef key = JSStringCreateWithUTF8CString(name);
  JSObjectSetProperty(context, JSContextGetGlobalObject(context), key, JSObjectMakeFunctionWithCallback(context, key, callback),
                      kJSPropertyAttributeNone, nullptr);
  JSStringRelease(key);
}

}  // namespace

int main(int argc, char** argv) {
  if (argc != 2) {
    std::cerr << "usage: jsc-run SCRIPT\n";
    return 2;
  }
  std::ifstream file(argv[1], std::ios::binary);
  if (!file) {
    std::cerr << "jsc-run: cannot read " << argv[1] << "\n";
    return 2;
  }
  std::stringstream source;
  source << file.rdbuf();

  JSGlobalContextRef context = JSGlobalContextCreate(nullptr);
  define(context, "print", print);
  define(context, "now", now);
  define(context, "threadCpuNow", threadCpuNow);
  JSStringRef script = JSStringCreateWithUTF8CString(source.str().c_str());
  JSValueRef exception = nullptr;
  JSEvaluateScript(context, script, nullptr, nullptr, 1, &exception);
  JSStringRelease(script);
  int status = 0;
  if (exception != nullptr) {
    std::cerr << "jsc-run: " << toString(context, exception) << "\n";
    status = 1;
  }
  JSGlobalContextRelease(context);
  return status;
}
