#pragma once

#include <optional>

// Answers --help (-h) and --version (-v) on the console and returns the exit
// code, before the application object, a display or the session bus is
// touched; nothing for any other command line, which Qt reads as usual.
std::optional<int> answerConsoleOptions(int argc, char **argv);
