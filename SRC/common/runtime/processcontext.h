// What the application layer tells the libraries about the process that they run in.
#pragma once

#include <string>
#include <vector>

namespace zem {

/// Stores the command line; to be called at start-up. A list of just one text, the program's name,
/// is stored as one text of eleven blanks.
void init_argv(std::vector<std::string> arguments);
const std::vector<std::string>& get_argv();
int get_argc();

/// Whether the main loop of the user interface is running.
bool getMainLoop();
void setMainLoop(bool running);

/// Whether the program runs in debug mode.
bool debug();
void setDebugMode(bool on);

}  // namespace zem
