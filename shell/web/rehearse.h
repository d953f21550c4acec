// The page's rehearsal (shell/web/rehearse.cpp).
#pragma once

#include "shell/BuildSettings.h"

// Parses velmora-rehearse's options (argv[0] is not one), starts the show with
// `settings` and takes over its display and keys. False, with the message on
// the error output, for a bad option.
bool startRehearsal(int argc, char **argv, const BuildSettings &settings, char *program);
