#pragma once

namespace velvor {

// Replaces this process with a fresh start of its own executable.
[[noreturn]] void restartProcess();

}  // namespace velvor
