// A flex scanner as its generated C++ source gives it: the byte classes,
// the DFA (whichever of the layouts below flex wrote), the start states by
// start condition and line-start flag, and each rule's action as a list of
// the statements the proof models; and what the compiler makes of the
// macros those rest on, from its own view of the source
// (compiler_view.hpp).  Anything else makes the reader refuse with
// "cannot decide: ..." and the reason.
#pragma once

#include <array>
#include <map>
#include <memory>
#include <stdexcept>
#include <string>
#include <vector>

#include "c_text.hpp"
#include "vocabulary.hpp"

namespace proof {

struct Scanner {
    std::string path;
    int own_classes = 0;              // classes 0..own_classes-1; 0 is flex's end of buffer
    std::array<int, 256> byte_class{}; // NUL: the class flex's NUL transition uses
    int states = 0;                   // dense numbering
    std::vector<int> next;            // states x own_classes, -1: no transition
    std::vector<int> accept;          // rule number, 0: none
    std::vector<int> start;           // 2 * condition + line-start flag
    bool uses_bol = false;
    std::map<std::string, int> conditions;
    std::vector<std::vector<Statement>> actions; // by rule number
    int rules = 0;
    long count_cap = 1; // one past the largest threshold of the header counter

    int step(int state, int own_class) const { return next[state * own_classes + own_class]; }
    int start_state(int condition, bool bol) const
    {
        return start[2 * condition + (uses_bol && bol ? 1 : 0)];
    }
    std::string condition_name(int condition) const;
};

// Reads the generated source at PATH, the compiler's view of it at
// VIEW_PATH (compiler_view.hpp), from which the macros come, and its
// compiled object at OBJECT_PATH (compiled_object.hpp).  A scanner whose
// ECHO, where yylex is compiled, is the program's writes through the
// program's output block, and may use the statements of the vocabulary
// that do (vocabulary.hpp); one with flex's own ECHO writes through stdio,
// and may use those that do.  Mixing the two would change the order of the
// bytes, and is refused.
Scanner read_scanner(const std::string &path, const std::string &view_path, const std::string &object_path);

} // namespace proof
