// taa: the sub-commands of the archive tool. Each takes the arguments after
// its own name (argv[0] is the sub-command's name) and returns the process
// exit status: 0 only on full success. Failures print one line on stderr.
#pragma once

#include <string>

int runList(int argc, char **argv);
int runExtract(int argc, char **argv);
int runTest(int argc, char **argv);
int runCreate(int argc, char **argv); // tools/taa/create.cpp

// Prints the usage of every sub-command to `out` (a FILE *).
void printTaaHelp(void *out);

// A member name as the tool prints it: control characters (bytes below 0x20
// and 0x7F) written as \xNN, so that no name can move the cursor or forge a
// line of the report.
std::string printableName(const std::string &name);
