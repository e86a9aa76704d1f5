// Stands in for both scanners of the in-memory differential: each writes
// nothing, on any input.  The two agree everywhere, and the driver must
// still fail on them (differential/in-memory-refuses-a-silent-reference).
#include "in_memory.hpp"

std::string listfilter_output(const std::string &)
{
    return "";
}

std::string reference_output(const std::string &)
{
    return "";
}
