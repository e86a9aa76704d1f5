// listfilter's scanner and the reference scanner, each compiled into the test
// program (scanner_in_memory.cpp) and run on a string: the bytes it writes.
#pragma once

#include <string>

std::string listfilter_output(const std::string &input);
std::string reference_output(const std::string &input);
