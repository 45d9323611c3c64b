/*
 * Describes a fault to a child process by filling in its environment map: each entry point adds
 * the preload setting, then the EWDECK variables that say what to refuse, signal or record. Only
 * the map changes, so it has to be filled before the child is started, and this process is
 * unaffected.
 */
#include "e2e/support/faults.h"

namespace e2e {

namespace {

void preload(std::map<std::string, std::string>& env) {
  // A sanitizer runtime insists on coming first; the library then sits
  // between its interceptors and the C library.
  const std::string runtime = EWDECK_SANITIZER_RUNTIME;
  // Order matters: with a runtime R and a library F the value is "R:F", and without a runtime it
  // is F alone.
  env["LD_PRELOAD"] = runtime.empty() ? EWDECK_FAULT_LIBRARY : runtime + ":" + EWDECK_FAULT_LIBRARY;
}

}  // namespace

void inject(std::map<std::string, std::string>& env, const Fault& fault) {
  preload(env);
  env["EWDECK_FAULT_CALL"] = fault.call;
  env["EWDECK_FAULT_PATH"] = fault.path;
  env["EWDECK_FAULT_AT"] = std::to_string(fault.at);
  env["EWDECK_FAULT_ERRNO"] = std::to_string(fault.error);
  env["EWDECK_FAULT_BYTE"] = std::to_string(fault.byte);
  // Zero means no signal, and the variable is then not written.
  if (fault.signal != 0) env["EWDECK_FAULT_SIGNAL"] = std::to_string(fault.signal);
}

void inject(std::map<std::string, std::string>& env, const SignalAt& signal) {
  preload(env);
  env["EWDECK_FAULT_CALL"] = signal.call;
  env["EWDECK_FAULT_PATH"] = signal.path;
  env["EWDECK_FAULT_AT"] = std::to_string(signal.at);
  env["EWDECK_FAULT_SIGNAL"] = std::to_string(signal.signal);
}

void inject_kill(std::map<std::string, std::string>& env, const Fault& fault) {
  inject(env, fault);
  env["EWDECK_FAULT_THEN"] = "kill";
}

void inject_rename(std::map<std::string, std::string>& env, const Fault& fault, const std::string& from) {
  inject(env, fault);
  env["EWDECK_FAULT_THEN"] = "rename";
  env["EWDECK_FAULT_FROM"] = from;
}

void trace_writes(std::map<std::string, std::string>& env, const std::string& trace) {
  preload(env);
  env["EWDECK_TRACE"] = trace;
}

}  // namespace e2e
