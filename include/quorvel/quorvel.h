#pragma once
// The whole public API of the Quorvel library: Converter (with Input), Options, Report, Progress
// and the version. Link with Quorvel::core (CMake: find_package(Quorvel 2.0 REQUIRED)) or
// `pkg-config --cflags --libs quorvel`.
#include "quorvel/Converter.h"
#include "quorvel/Options.h"
#include "quorvel/Progress.h"
#include "quorvel/Report.h"
#include "quorvel/Version.h"
